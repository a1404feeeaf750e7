// Layer paint passes over a whole texture: two triangles (six vertices, no vertex input)
// covering UV 0..1, placed by uScaleBias (clip = uv x scale + bias; the caller negates the
// y terms where render targets are stored top row first). outTexCoord is the texel's UV.
uniform float4 uScaleBias;

static const float2 kCorners[6] = {float2(0.0, 0.0), float2(1.0, 0.0), float2(0.0, 1.0),
                                   float2(0.0, 1.0), float2(1.0, 0.0), float2(1.0, 1.0)};

BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float2, outTexCoord)
END_PARAMS
{
  float2 uv = kCorners[vertexId % 6u];
  outTexCoord = uv;
  OUT_POSITION = float4(uv * uScaleBias.xy + uScaleBias.zw, 0.5, 1.0);
}
