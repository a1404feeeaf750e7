// The quantum pass of the Normal channel: five key images hold the stack with the edited layer
// replaced by the tangent-space directions -X (tBlack), +X (tWhite), -Y (tCurveR), +Z (tCurveG)
// and +Y (tCurveB). The layer's normal n weighs them linearly (n.z for +Z, the positive and
// negative parts of n.x and n.y for the others), its coverage times uOpacity blends from the key
// without the layer (tZero), and the sum is renormalized.
#include "quantumcommon.h"

float3 quantumUnpackNormal(float4 p_v) { return p_v.xyz * 2.0 - 1.0; }

float4 quantumCurveKey(Texture2D p_rg, Texture2D p_b, int3 p_texel)
{
  float4 v = p_rg.Load(p_texel);
#ifdef QC_SPLIT_BLUE
  v = float4(v.x, v.y, p_b.Load(p_texel).x, 1.0);
#endif
  return v;
}

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int3 t = int3(int2(IN_POSITION.xy), 0);
  float4 x = tInterpolator.Load(t);
  if (uUseValue > 0.5) x = float4(uValue, 1.0);
  float3 n = x.xyz * 2.0 - 1.0;
  float3 nx = quantumUnpackNormal(quantumKey(tBlack, tBlackB, t));
  float3 px = quantumUnpackNormal(quantumKey(tWhite, tWhiteB, t));
  float4 zeroKey = quantumKey(tZero, tZeroB, t);
  float3 zero = quantumUnpackNormal(zeroKey);
  float3 ny = quantumUnpackNormal(quantumCurveKey(tCurveR, tCurveRB, t));
  float3 pz = quantumUnpackNormal(quantumCurveKey(tCurveG, tCurveGB, t));
  float3 py = quantumUnpackNormal(quantumCurveKey(tCurveB, tCurveBB, t));
  float3 full = pz * n.z + px * max(n.x, 0.0) + nx * max(-n.x, 0.0) + py * max(n.y, 0.0) + ny * max(-n.y, 0.0);
  // Under Replace the layer's normal is laid down as it is, whatever its opacity.
  float3 r = uReplace > 0.5 ? full : lerp(zero, full, saturate(x.w * uOpacity));
  if (uNormalization > 0.5) r = normalize(r + float3(0.0, 0.0, 1e-6));
  float4 result = float4(r * 0.5 + 0.5, zeroKey.w);
  result.xyz = lerp(result.xyz, float3(1.0, 0.0, 1.0), uWatermark);
  OUT_COLOR0 = result;
}
