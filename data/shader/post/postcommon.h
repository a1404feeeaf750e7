// Helpers shared by the post-processing shaders (and their subroutine sources, hence the guard).
#ifndef POST_COMMON_H
#define POST_COMMON_H

// Non-finite values (NaN, infinities) count as 0, so that one broken pixel cannot spread
// through blurs and pyramids.
float finiteOr0(float v) { return (isnan(v) || isinf(v)) ? 0.0 : v; }
// v limited to lo..hi (infinities to the nearer end); a NaN gives fallback.
float postClampFinite(float v, float lo, float hi, float fallback) { return isnan(v) ? fallback : clamp(v, lo, hi); }
// v held to -limit..limit (infinities to the nearer end); a NaN gives 0.
float3 postHoldFinite(float3 v, float limit)
{
  return float3(postClampFinite(v.x, -limit, limit, 0.0), postClampFinite(v.y, -limit, limit, 0.0),
                postClampFinite(v.z, -limit, limit, 0.0));
}
float4 finiteOr0(float4 v)
{
  return float4(finiteOr0(v.x), finiteOr0(v.y), finiteOr0(v.z), finiteOr0(v.w));
}

// Bilinear sample of a texture's level 0 at uv (clamped to the edge), built from four texel
// loads with non-finite texels as 0. The slow path of postSample.
float4 postSampleFinite(Texture2D tex, float2 uv)
{
  uint width, height, levels;
  imageSize2D(tex, width, height, levels);
  float2 position = uv * float2(width, height) - 0.5;
  float2 base = floor(position);
  float2 f = position - base;
  int2 limit = int2(width, height) - 1;
  int2 p0 = clamp(int2(base), int2(0, 0), limit);
  int2 p1 = clamp(int2(base) + 1, int2(0, 0), limit);
  float4 a = finiteOr0(imageLoad(tex, int2(p0.x, p0.y)));
  float4 b = finiteOr0(imageLoad(tex, int2(p1.x, p0.y)));
  float4 c = finiteOr0(imageLoad(tex, int2(p0.x, p1.y)));
  float4 d = finiteOr0(imageLoad(tex, int2(p1.x, p1.y)));
  return lerp(lerp(a, b, f.x), lerp(c, d, f.x), f.y);
}

// Rec. 709 luma of linear colour.
float postLuma(float3 c) { return dot(c, float3(0.2126, 0.7152, 0.0722)); }

// The largest luma the local Laplacian filter's pyramids carry; llfFinalize adds what lies
// above it back unchanged. The levels end at 1 and the remapping leaves steps of more than about
// five sigma (0.5) alone, so highlights above this keep their detail as they are. Half floats
// next to a highlight of thousands would hold steps of several units, and collapsing such a
// pyramid leaves blocks of black and white around the highlight.
#define LLF_LUMA_CAP 8.0

float3 postLinearToSRGB(float3 c)
{
  c = max(c, float3(0.0, 0.0, 0.0));
  float3 low = c * 12.92;
  float3 high = 1.055 * pow(c, float3(1.0 / 2.4, 1.0 / 2.4, 1.0 / 2.4)) - 0.055;
  return float3(c.x <= 0.0031308 ? low.x : high.x, c.y <= 0.0031308 ? low.y : high.y,
                c.z <= 0.0031308 ? low.z : high.z);
}

float3 postSRGBToLinear(float3 s)
{
  float3 low = s / 12.92;
  float3 high = pow(max((s + 0.055) / 1.055, float3(0.0, 0.0, 0.0)), float3(2.4, 2.4, 2.4));
  return float3(s.x <= 0.04045 ? low.x : high.x, s.y <= 0.04045 ? low.y : high.y, s.z <= 0.04045 ? low.z : high.z);
}

#endif
