// The compensation map's scope pass, fragment stage: the nearest surface under each texel of the
// brush's view, its texture coordinate (first attachment, blue and alpha 1 where there is a
// surface) and its brush-space position (second attachment, units of the dab radius).
BEGIN_PARAMS
  INPUT0(float2, inUV)
  INPUT1(float3, inBrush)
  OUTPUT_COLOR0(float4)
  OUTPUT_COLOR1(float4)
END_PARAMS
{
  OUT_COLOR0 = float4(inUV, 1.0, 1.0);
  OUT_COLOR1 = float4(inBrush, 1.0);
}
