// The quantum pass: the channel result for the edited layer's current output, read from the
// key images. Per component the layer value x is placed between the first and last base value
// (s), and the result follows the response curve through the keys made at the base values:
// linear between black and white under QC_NO_PIECEWISE, through the four inner levels with
// QC_FOUR_CHANNEL_CURVES (straight between levels, or along a corner where the neighbouring
// segments show one), else the stored bend or gain of the curve. The layer's coverage times
// uOpacity then blends from the key without the layer (tZero), in the alpha only under Replace
// (uReplace), which keeps the layer's colour whatever its opacity; under Add (uAdd) the curve is
// read at the value times the coverage instead, the share the layer adds. MASK_SHADER: x is the edited
// mask's value times uOpacity and the curve alone is the result.
#include "quantumcommon.h"
#include "quantumcurvefamily.h"

#ifdef QC_FOUR_CHANNEL_CURVES
// Color Dodge (uCurveWarp 1) divides what lies below by 1 - x and Color Burn (2) divides by x:
// read at u / (1 - u), or -(1 - u) / u, of the layer value u, each is a straight line up to where
// it is cut at 1 (0), so the keys are joined in that measure, where the corner of the two lines
// is found as elsewhere. A level at 1 (0) lies beyond every finite value there: the line of the
// segment next to it runs on until it reaches that key's value.
float quantumWarp(float p_u)
{
  if (uCurveWarp < 1.5) return p_u >= 1.0 ? 1e6 : min(p_u / (1.0 - p_u), 1e6);
  return p_u <= 0.0 ? -1e6 : max(-(1.0 - p_u) / p_u, -1e6);
}

float quantumWarpedCurve(float p_u, float p_y0, float p_y5, float4 p_curve)
{
  float t[6];
  for (int k = 0; k < 6; ++k) t[k] = quantumWarp(uValues[k]);
  float y[6];
  y[0] = p_y0;
  y[1] = p_curve.x;
  y[2] = p_curve.y;
  y[3] = p_curve.z;
  y[4] = p_curve.w;
  y[5] = p_y5;
  float s = quantumWarp(clamp(p_u, uValues[0], uValues[5]));
  int i = 4;
  for (int k = 4; k >= 0; --k)
  {
    if (s <= t[k + 1]) i = k;
  }
  if (i == 4 && t[5] > 1e5)
  {
    float reach = y[4] + (y[4] - y[3]) / max(t[4] - t[3], 1e-6) * (s - t[4]);
    return clamp(reach, min(y[4], y[5]), max(y[4], y[5]));
  }
  if (i == 0 && t[0] < -1e5)
  {
    float reach = y[1] + (y[2] - y[1]) / max(t[2] - t[1], 1e-6) * (s - t[1]);
    return clamp(reach, min(y[0], y[1]), max(y[0], y[1]));
  }
  float h = max(t[i + 1] - t[i], 1e-6);
  float chord = lerp(y[i], y[i + 1], saturate((s - t[i]) / h));
  bool hasLeft = i > 0 || uValues[0] > 0.0;
  bool hasRight = i < 4 || uValues[5] < 1.0;
  if (!hasLeft || !hasRight) return chord;
  int before = max(i - 1, 0);
  int after = min(i + 2, 5);
  float slope = (y[i + 1] - y[i]) / h;
  float leftSlope = i > 0 ? (y[i] - y[before]) / max(t[i] - t[before], 1e-6) : 0.0;
  float rightSlope = i < 4 ? (y[after] - y[i + 1]) / max(t[after] - t[i + 1], 1e-6) : 0.0;
  float left = y[i] + leftSlope * (s - t[i]);
  float right = y[i + 1] + rightSlope * (s - t[i + 1]);
  if (leftSlope <= slope && slope <= rightSlope) return max(left, right);
  if (leftSlope >= slope && slope >= rightSlope) return min(left, right);
  return chord;
}
#endif

float quantumCurve(float p_s, float p_y0, float p_y5, float4 p_curve)
{
  float s = clamp(p_s, 0.0, 1.0);
#ifdef QC_NO_PIECEWISE
  return lerp(p_y0, p_y5, s);
#elif defined(QC_FOUR_CHANNEL_CURVES)
  if (uCurveWarp > 0.5) return quantumWarpedCurve(uValues[0] + p_s * (uValues[5] - uValues[0]), p_y0, p_y5, p_curve);
  float span = max(uValues[5] - uValues[0], 1e-6);
  float t[6];
  t[0] = 0.0;
  t[1] = (uValues[1] - uValues[0]) / span;
  t[2] = (uValues[2] - uValues[0]) / span;
  t[3] = (uValues[3] - uValues[0]) / span;
  t[4] = (uValues[4] - uValues[0]) / span;
  t[5] = 1.0;
  float y[6];
  y[0] = p_y0;
  y[1] = p_curve.x;
  y[2] = p_curve.y;
  y[3] = p_curve.z;
  y[4] = p_curve.w;
  y[5] = p_y5;
  int i = 4;
  for (int k = 4; k >= 0; --k)
  {
    if (s <= t[k + 1]) i = k;
  }
  float h = max(t[i + 1] - t[i], 1e-6);
  float chord = lerp(y[i], y[i + 1], saturate((s - t[i]) / h));
  // A corner inside the segment: the lines of the segments on either side carried into it
  // (beyond the first and last base value the result is held, a flat line). Where the slopes
  // rise, or fall, from one segment to the next the two lines meet at the corner and pass
  // through the segment's own ends, so the curve is the larger (smaller) of them.
  bool hasLeft = i > 0 || uValues[0] > 0.0;
  bool hasRight = i < 4 || uValues[5] < 1.0;
  if (!hasLeft || !hasRight) return chord;
  int before = max(i - 1, 0);
  int after = min(i + 2, 5);
  float slope = (y[i + 1] - y[i]) / h;
  float leftSlope = i > 0 ? (y[i] - y[before]) / max(t[i] - t[before], 1e-6) : 0.0;
  float rightSlope = i < 4 ? (y[after] - y[i + 1]) / max(t[after] - t[i + 1], 1e-6) : 0.0;
  float left = y[i] + leftSlope * (s - t[i]);
  float right = y[i + 1] + rightSlope * (s - t[i + 1]);
  if (leftSlope <= slope && slope <= rightSlope) return max(left, right);
  if (leftSlope >= slope && slope >= rightSlope) return min(left, right);
  return chord;
#else
  return quantumPackedCurve(s, p_y0, p_y5, p_curve.x);
#endif
}

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int3 t = int3(int2(IN_POSITION.xy), 0);
  float4 x = quantumInterpolator(t);
  float4 black = quantumKey(tBlack, tBlackB, t);
  float4 white = quantumKey(tWhite, tWhiteB, t);
  float span = max(uValues[5] - uValues[0], 1e-6);
  float4 curveR = tCurveR.Load(t);
  float4 curveG = tCurveG.Load(t);
  float4 curveB = tCurveB.Load(t);
#ifdef MASK_SHADER
  float s = (x.x * uOpacity - uValues[0]) / span;
  float4 result;
  result.x = quantumCurve(s, black.x, white.x, curveR);
#ifdef SINGLE_CHANNEL
  result = float4(result.x, 1.0, 0.0, 1.0);
#else
  result.y = quantumCurve(s, black.y, white.y, curveG);
  result.z = quantumCurve(s, black.z, white.z, curveB);
  result.w = lerp(black.w, white.w, saturate(s));
#endif
#else
  float4 zero = quantumKey(tZero, tZeroB, t);
  float coverage = saturate(x.w * uOpacity);
  float3 added = x.xyz * coverage;
  float3 s = ((uAdd > 0.5 ? added : x.xyz) - uValues[0]) / span;
  float4 full;
  full.x = quantumCurve(s.x, black.x, white.x, curveR);
#ifdef SINGLE_CHANNEL
  full = float4(full.x, 1.0, 0.0, 1.0);
  zero = float4(zero.x, 1.0, 0.0, 1.0);
#else
  full.y = quantumCurve(s.y, black.y, white.y, curveG);
  full.z = quantumCurve(s.z, black.z, white.z, curveB);
  full.w = lerp(black.w, white.w, saturate(s.x));
#endif
  float4 result = lerp(zero, full, coverage);
  if (uReplace > 0.5) result.xyz = full.xyz;
  if (uAdd > 0.5)
  {
    // Below the first base value the response runs from the key without the layer (nothing
    // added) to the first key.
    float3 below = lerp(zero.xyz, black.xyz, saturate(added / max(uValues[0], 1e-6)));
    float3 added3 = lerp(below, full.xyz, step(float3(uValues[0], uValues[0], uValues[0]), added));
#ifdef SINGLE_CHANNEL
    result.x = added3.x;
#else
    result.xyz = added3;
#endif
  }
#endif
  result.xyz = lerp(result.xyz, float3(1.0, 0.0, 1.0), uWatermark);
  OUT_COLOR0 = result;
}
