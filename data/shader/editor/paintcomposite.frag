// Baker map editor, 3D dab into the map: uColor blended by the coverage (the stroke blend state
// takes the alpha), read texel by texel (uInputRes: one over the target's size).
uniform float3 uColor;
uniform float2 uInputRes;
USE_TEXTURE2D(tInput);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float2 uv = (floor(inTexCoord / max(uInputRes, float2(1e-9, 1e-9))) + 0.5) * uInputRes;
  float coverage = texture2D(tInput, uv).x;
  if (coverage <= 0.0) discard;
  OUT_COLOR0 = float4(uColor, coverage);
}
