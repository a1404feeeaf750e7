// The selection outline: a quad over the whole target (six vertices, no vertex input), placed
// by uTransform; the mask is read at the pixel's own place, uFlip turning the rows over where
// the target and the mask store them the other way round.
uniform float4x4 uTransform;
uniform float2 uUVShift;
uniform float uFlip;

static const float2 kCorners[6] = {float2(0.0, 0.0), float2(1.0, 0.0), float2(0.0, 1.0),
                                   float2(0.0, 1.0), float2(1.0, 0.0), float2(1.0, 1.0)};

BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float2, outTexCoord)
END_PARAMS
{
  float2 corner = kCorners[vertexId % 6u];
  outTexCoord = float2(corner.x, 0.5 + (0.5 - corner.y) * uFlip) + uUVShift;
  OUT_POSITION = mul(uTransform, float4(corner * 2.0 - 1.0, 0.5, 1.0));
}
