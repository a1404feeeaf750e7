// Turns the six sub-key images (the stack with the edited layer at the grey levels uValues[0..5])
// into one response curve per colour component. With QC_FOUR_CHANNEL_CURVES a curve texel holds
// the component at the four inner levels. Otherwise it holds one value c of one of two curve
// families through the first and last level (s: the level's position between them), whichever
// fits the inner levels better by least squares:
//   c <= 0.5: a bend k = 4 c - 1, y(s) = lerp(y0, y5, s) + k * 4 s (1 - s);
//   c > 0.5:  a gain g = (c - 0.5) * 2 * QC_MAX_GAIN about the middle,
//             y(s) = lerp(y0, y5, saturate(0.5 + g (s - 0.5))),
// the second for responses that run steeper than the chord and level off before its ends
// (a strong contrast between the two levels).
#include "quantumcurvefamily.h"

USE_TEXTURE2D_NOSAMPLER(tTex0);
USE_TEXTURE2D_NOSAMPLER(tTex1);
USE_TEXTURE2D_NOSAMPLER(tTex2);
USE_TEXTURE2D_NOSAMPLER(tTex3);
USE_TEXTURE2D_NOSAMPLER(tTex4);
USE_TEXTURE2D_NOSAMPLER(tTex5);
uniform float uValues[6];
BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
  OUTPUT_COLOR1(float4)
  OUTPUT_COLOR2(float4)
END_PARAMS
{
  int3 t = int3(int2(IN_POSITION.xy), 0);
  float4 y0 = (tTex0.Load(t));
  float4 y1 = (tTex1.Load(t));
  float4 y2 = (tTex2.Load(t));
  float4 y3 = (tTex3.Load(t));
  float4 y4 = (tTex4.Load(t));
  float4 y5 = (tTex5.Load(t));
#ifdef QC_FOUR_CHANNEL_CURVES
  OUT_COLOR0 = float4(y1.x, y2.x, y3.x, y4.x);
  OUT_COLOR1 = float4(y1.y, y2.y, y3.y, y4.y);
  OUT_COLOR2 = float4(y1.z, y2.z, y3.z, y4.z);
#else
  float span = max(uValues[5] - uValues[0], 1e-6);
  float4 s = float4(uValues[1], uValues[2], uValues[3], uValues[4]) - uValues[0];
  s /= span;
  float4 w = 4.0 * s * (1.0 - s);
  float ww = max(dot(w, w), 1e-6);
  float3 r1 = y1.xyz - lerp(y0.xyz, y5.xyz, s.x);
  float3 r2 = y2.xyz - lerp(y0.xyz, y5.xyz, s.y);
  float3 r3 = y3.xyz - lerp(y0.xyz, y5.xyz, s.z);
  float3 r4 = y4.xyz - lerp(y0.xyz, y5.xyz, s.w);
  float3 k = clamp((r1 * w.x + r2 * w.y + r3 * w.z + r4 * w.w) / ww, -1.0, 1.0);
  // The gain about the middle, fitted where the curve is not levelled off.
  float3 d = y5.xyz - y0.xyz;
  float4 u = s - 0.5;
  float3 mid = y0.xyz + 0.5 * d;
  float3 num = (y1.xyz - mid) * u.x + (y2.xyz - mid) * u.y + (y3.xyz - mid) * u.z + (y4.xyz - mid) * u.w;
  // A flat chord (no span between the ends) has no gain: its denominator is pushed far out.
  float3 den = d * max(dot(u, u), 1e-6);
  den += step(abs(den), float3(1e-6, 1e-6, 1e-6)) * 1e30;
  float3 g = clamp(num / den, 0.0, QC_MAX_GAIN);
  float3 code;
  code.x = quantumCurveCode(k.x, g.x, y0.x, y5.x, float4(y1.x, y2.x, y3.x, y4.x), s);
  code.y = quantumCurveCode(k.y, g.y, y0.y, y5.y, float4(y1.y, y2.y, y3.y, y4.y), s);
  code.z = quantumCurveCode(k.z, g.z, y0.z, y5.z, float4(y1.z, y2.z, y3.z, y4.z), s);
  OUT_COLOR0 = float4(code.x, 0.0, 0.0, 1.0);
  OUT_COLOR1 = float4(code.y, 0.0, 0.0, 1.0);
  OUT_COLOR2 = float4(code.z, 0.0, 0.0, 1.0);
#endif
}
