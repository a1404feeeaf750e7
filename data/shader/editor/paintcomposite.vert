// Baker map editor composites: one full-target quad (six vertices, no vertex buffer) through
// uScaleBias (scale in xy, bias in zw), with the texture coordinate of each corner.
uniform float4 uScaleBias;

BEGIN_PARAMS
  INPUT_VERTEXID(vertexID)
  OUTPUT0(float2, outTexCoord)
END_PARAMS
{
  const float2 corners[6] = {float2(0.0, 0.0), float2(1.0, 0.0), float2(1.0, 1.0),
                             float2(0.0, 0.0), float2(1.0, 1.0), float2(0.0, 1.0)};
  float2 corner = corners[vertexID % 6u];
  outTexCoord = corner;
  OUT_POSITION = float4(corner * uScaleBias.xy + uScaleBias.zw, 0.5, 1.0);
}
