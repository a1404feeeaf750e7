// Turns the six sub-key images (the stack with the edited layer at the grey levels uValues[0..5])
// into one response curve per colour component. With QC_FOUR_CHANNEL_CURVES a curve texel holds
// the component at the four inner levels; otherwise it holds the bend k of the curve
// y(s) = lerp(y0, y5, s) + k * 4 s (1 - s), fitted by least squares to the inner levels and
// stored as 0.5 + 0.5 k (s: the level's position between the first and last).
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
  float3 k = (r1 * w.x + r2 * w.y + r3 * w.z + r4 * w.w) / ww;
  k = clamp(k, -1.0, 1.0) * 0.5 + 0.5;
  OUT_COLOR0 = float4(k.x, 0.0, 0.0, 1.0);
  OUT_COLOR1 = float4(k.y, 0.0, 0.0, 1.0);
  OUT_COLOR2 = float4(k.z, 0.0, 0.0, 1.0);
#endif
}
