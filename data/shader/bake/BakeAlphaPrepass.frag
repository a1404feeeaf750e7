// The alpha mask's prepass: every texel of a destination's UV area starts as "no high-poly
// surface", opaque black.
BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT1(float3, inNormal)
  INPUT2(float4, inTangent)
  INPUT3(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  OUT_COLOR0 = float4(0.0, 0.0, 0.0, 1.0 + min(inTexCoord.x + inPosition.x + inNormal.x + inTangent.x, 0.0) * 0.0);
}
