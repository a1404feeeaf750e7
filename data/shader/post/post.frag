// The post pass: one HDR frame in, the finished picture out, in linear colour. Steps in order:
//   sample the input (per-channel lens distortion with DISTORTION), SHARPEN, add BLOOM x
//   uBloomColor, value x uScale + uBias (contrast about its centre, then exposure),
//   HIGHLIGHTS_SHADOWS, saturation about the Rec. 709 luma, the tone map (subroutine), CURVES
//   looked up at the linear value, vignette, film grain (subroutine), dither (subroutine).
// Non-finite input texels count as 0; a result that left the float range (settings typed far
// past their sliders) is held to it, and one that is not a number (infinity x 0) is black.
#include "postcommon.h"

uniform float4 uDistortionAmount;  // per-channel aberration scale, barrel amount
uniform float3 uBloomColor;
uniform float3 uScale;
uniform float3 uBias;
uniform float3 uSaturation;
uniform int uForceAlphaToOne;
uniform float uHighlights;       // slope above white
uniform float uHighlightsExp2;   // 2^highlights: gain towards white
uniform float uShadows;          // 2^-shadows: 1 / gain towards black
uniform float uMidtones;         // exponent
uniform float3 uSharpness;       // strength, strength / 4, limit
uniform float4 uSharpenKernel;   // one texel in x (xy) and in y (zw)
uniform float4 uVignetteAspect;  // region width and height over the larger one, and their halves
uniform float4 uVignette;        // darkening per channel, softness
USE_TEXTURE2D(tInput);
USE_TEXTURE2D(tBloom);
USE_TEXTURE2D(tCurves);

float4 sampleInput(float2 uv)
{
  float4 value = texture2DLod(tInput, uv, 0.0);
  if (any(isnan(value)) || any(isinf(value))) value = postSampleFinite(tInput, uv);
  return value;
}

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  INPUT1(float2, inInTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float2 uv = inInTexCoord;
#ifdef DISTORTION
  float2 offset = uv - 0.5;
  float2 scaled = offset * 2.0 * uVignetteAspect.xy;
  float barrel = 1.0 + uDistortionAmount.w * dot(scaled, scaled);
  float4 red = sampleInput(0.5 + offset * barrel * (1.0 + uDistortionAmount.x));
  float4 green = sampleInput(0.5 + offset * barrel * (1.0 + uDistortionAmount.y));
  float4 blue = sampleInput(0.5 + offset * barrel * (1.0 + uDistortionAmount.z));
  float4 color = float4(red.r, green.g, blue.b, green.a);
#else
  float4 color = sampleInput(uv);
#endif

#ifdef SHARPEN
  float3 around = sampleInput(uv + uSharpenKernel.xy).rgb + sampleInput(uv - uSharpenKernel.xy).rgb +
                  sampleInput(uv + uSharpenKernel.zw).rgb + sampleInput(uv - uSharpenKernel.zw).rgb;
  float3 correction = color.rgb * uSharpness.x - around * uSharpness.y;
  color.rgb += clamp(correction, -uSharpness.z, uSharpness.z);
#endif

#ifdef BLOOM
  color.rgb += texture2DLod(tBloom, uv, 0.0).rgb * uBloomColor;
#endif

  // Held below the float range, so that the luma and saturation sums cannot overflow into
  // infinity - infinity.
  color.rgb = postHoldFinite(color.rgb * uScale + uBias, 1e38);

#ifdef HIGHLIGHTS_SHADOWS
  {
    // Gains in stops that fade in towards white (highlights) and towards black (shadows),
    // then the part above white scaled, then the midtones as a power.
    // Settings far past their sliders (a value typed in) are held to gains of 2^32 either way
    // and a slope and exponent of that size, so that they give an extreme picture rather than
    // NaN (0^0, infinity x 0, a negative number to a power).
    float up = postClampFinite(uHighlightsExp2, 2.3283064e-10, 4294967296.0, 1.0);
    float down = 1.0 / postClampFinite(uShadows, 2.3283064e-10, 4294967296.0, 1.0);
    float slope = postClampFinite(uHighlights, -4294967296.0, 4294967296.0, 1.0);
    float exponent = postClampFinite(uMidtones, 2.3283064e-10, 4294967296.0, 1.0);
    float3 x = max(color.rgb, float3(0.0, 0.0, 0.0));
    float3 t = saturate(x);
    x *= pow(float3(up, up, up), t * t) * pow(float3(down, down, down), (1.0 - t) * (1.0 - t));
    x = float3(x.r > 1.0 ? 1.0 + (x.r - 1.0) * slope : x.r, x.g > 1.0 ? 1.0 + (x.g - 1.0) * slope : x.g,
               x.b > 1.0 ? 1.0 + (x.b - 1.0) * slope : x.b);
    x = max(x, float3(0.0, 0.0, 0.0));
    color.rgb = min(pow(x, float3(exponent, exponent, exponent)), float3(65504.0, 65504.0, 65504.0));
  }
#endif

  float luma = postLuma(color.rgb);
  color.rgb = luma + (color.rgb - luma) * uSaturation;

#ifdef POST_TONE_MAP
  color.rgb = postToneMap(color.rgb);
#endif

#ifdef CURVES
  {
    // The table is indexed by linear intensity x 255; neighbouring entries are blended with
    // exact weights.
    float3 position = saturate(color.rgb) * 255.0;
    int3 low = min(int3(position), int3(254, 254, 254));
    float3 f = position - float3(low);
    float3 a = float3(imageLoad(tCurves, int2(low.r, 0)).r, imageLoad(tCurves, int2(low.g, 0)).g,
                      imageLoad(tCurves, int2(low.b, 0)).b);
    float3 b = float3(imageLoad(tCurves, int2(low.r + 1, 0)).r, imageLoad(tCurves, int2(low.g + 1, 0)).g,
                      imageLoad(tCurves, int2(low.b + 1, 0)).b);
    // The table holds bytes: snapping what the view decoded back to its byte and decoding that
    // exactly keeps the result free of the driver's approximate sRGB decoding.
    a = postSRGBToLinear(round(postLinearToSRGB(a) * 255.0) / 255.0);
    b = postSRGBToLinear(round(postLinearToSRGB(b) * 255.0) / 255.0);
    color.rgb = lerp(a, b, f);
  }
#endif

  {
    // Vignette: nothing at the centre, the full darkening in the corners of the region.
    float2 p = (inTexCoord - 0.5) * 2.0 * uVignetteAspect.xy;
    float corner = dot(uVignetteAspect.xy, uVignetteAspect.xy);
    float r = saturate(dot(p, p) / corner);
    float falloff = pow(r, 1.5 / (1.0 + max(uVignette.w, 0.0)));
    color.rgb *= saturate(1.0 - uVignette.rgb * falloff);
  }

#ifdef POST_FILM_GRAIN
  color.rgb = postFilmGrain(color.rgb, IN_POSITION.xy);
#endif
#ifdef POST_DITHER
  color.rgb = postDither(color.rgb, IN_POSITION.xy);
#endif
  color.rgb = postHoldFinite(color.rgb, 3.4028235e38);

  OUT_COLOR0 = float4(color.rgb, uForceAlphaToOne != 0 ? 1.0 : color.a);
}
