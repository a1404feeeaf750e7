// The cached UV wire over the canvas control: a quad over the whole viewport (six vertices, no
// vertex input) reading the cache texel drawn at the same place; uFlip 1 where the platform
// turns the rows of its targets over.
uniform float uFlip;

static const float2 kCorners[6] = {float2(0.0, 0.0), float2(1.0, 0.0), float2(0.0, 1.0),
                                   float2(0.0, 1.0), float2(1.0, 0.0), float2(1.0, 1.0)};

BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float2, outTexCoord)
END_PARAMS
{
  float2 corner = kCorners[vertexId % 6u];
  outTexCoord = float2(corner.x, uFlip > 0.5 ? 1.0 - corner.y : corner.y);
  OUT_POSITION = float4(corner * 2.0 - 1.0, 0.5, 1.0);
}
