// The gradient tool's UV-space gradient over one channel's composite. With s the start UV, d the
// unit direction, p its perpendicular (uUVDirections), a = (uv - s).d, b = (uv - s).p and L the
// length (uRadialRange), the parameter is linear a / L, radial |uv - s| / L, reflected |a| / L,
// diamond (|a| + |b|) / L or knurled max(|a|, |b|) / L; a zero length gives 0. It is scaled by
// uTileValues, clamped to 0..1 and inverted on request; colour and alpha come from the two
// lookups and the coverage alpha x uContrast x selection x
// stencil blends the colour over the composite texture.
#include "paintstencil.h"

uniform float4 uUVRange;
uniform float4 uUVDirections;
uniform float uRadialRange;
uniform int uInvertEffect;
uniform int uGradientMode;
uniform float2 uTileValues;
uniform float uContrast;
uniform int uBlendExistingAlphas;
uniform int uEncodeColor;
uniform float4x4 uViewProjectionMatrix;
USE_TEXTURE2D(tTextureColorGradient);
USE_TEXTURE2D(tTextureAlphaGradient);
USE_TEXTURE2D(tTextureOriginalSrc);
USE_TEXTURE2D(tTextureSelectionMask);

// A lookup of n samples, texel i holding the gradient at i / (n - 1), read at t: linear between
// the two nearest texels, so that t = 0 and t = 1 read the first and last texels exactly.
#define GRADIENT_LOOKUP(lookup, t, result) \
  { \
    uint lw, lh, ll; \
    imageSize2D(lookup, lw, lh, ll); \
    int n = max(int(lw), 2); \
    float x = clamp(t, 0.0, 1.0) * float(n - 1); \
    int i0 = clamp(int(floor(x)), 0, n - 2); \
    float f = x - float(i0); \
    result = lerp(imageLoad(lookup, int2(i0, 0)), imageLoad(lookup, int2(i0 + 1, 0)), f); \
  }

// A channel that keeps encoded (sRGB) values through a plain view (uEncodeColor) is blended in
// its stored values: the sRGB-blended ramp's linear samples are encoded first, as the layer
// effects encode theirs.
float3 gradientLinearToSrgb(float3 c)
{
  c = max(c, float3(0.0, 0.0, 0.0));
  float3 low = c * 12.92;
  float3 high = 1.055 * pow(c, float3(1.0 / 2.4, 1.0 / 2.4, 1.0 / 2.4)) - 0.055;
  return lerp(high, low, step(c, float3(0.0031308, 0.0031308, 0.0031308)));
}

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float2 rel = inTexCoord - uUVRange.xy;
  float a = dot(rel, uUVDirections.xy);
  float b = dot(rel, uUVDirections.zw);
  float t = 0.0;
  if (uRadialRange > 0.0) {
    if (uGradientMode == 1)
      t = length(rel);
    else if (uGradientMode == 2)
      t = abs(a);
    else if (uGradientMode == 3)
      t = abs(a) + abs(b);
    else if (uGradientMode == 4)
      t = max(abs(a), abs(b));
    else
      t = a;
    t /= uRadialRange;
  }
  t = saturate(t * uTileValues.x);
  if (uInvertEffect != 0)
    t = 1.0 - t;
  float4 color, alphaSample;
  GRADIENT_LOOKUP(tTextureColorGradient, t, color);
  if (uEncodeColor != 0) color.rgb = gradientLinearToSrgb(color.rgb);
  GRADIENT_LOOKUP(tTextureAlphaGradient, t, alphaSample);
  float alpha = alphaSample.r;
  float selection = texture2DLod(tTextureSelectionMask, inTexCoord, 0.0).r;
  float stencil = paintStencil(inTexCoord * 2.0 - 1.0);
  float coverage = saturate(alpha * uContrast) * selection * stencil;
  float4 original = texture2DLod(tTextureOriginalSrc, inTexCoord, 0.0);
  float4 result;
  result.rgb = lerp(original.rgb, color.rgb, coverage);
  result.a = uBlendExistingAlphas != 0 ? lerp(original.a, 1.0, coverage) : max(original.a, coverage);
  OUT_COLOR0 = result;
}
