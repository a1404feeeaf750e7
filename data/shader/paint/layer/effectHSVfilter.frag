// The hue/saturation adjustment on the content below (tHSVFilter), on the values the
// adjustments work on (effectstored.h): in HSV the hue moves
// by uHueCycle turns and saturation and value are scaled by uSaturation and uValue, then each
// component's contrast is scaled about uContrastCenter. Channels that hold no colour take the
// value scale and the contrast per component only. Alpha is kept; the result is blended
// through the layer's stage (layerAdjustmentComposite).
#include "layerblend.h"
#include "effectstored.h"

USE_TEXTURE2D_NOSAMPLER(tHSVFilter);
uniform float uHueCycle;
uniform float uSaturation;
uniform float uValue;
uniform float uContrast;
uniform float uContrastCenter;

#if LAYER_OUTPUT == 2 || LAYER_OUTPUT == 3 || LAYER_OUTPUT == 11 || LAYER_OUTPUT == 13 || LAYER_OUTPUT == 14 || \
    LAYER_OUTPUT == 16 || LAYER_OUTPUT == 17 || LAYER_OUTPUT == 18 || LAYER_OUTPUT == 20 || LAYER_OUTPUT == 21
#define HSV_FULL 1
#endif

float3 rgbToHsv(float3 c)
{
  float maximum = max(c.x, max(c.y, c.z));
  float minimum = min(c.x, min(c.y, c.z));
  float delta = maximum - minimum;
  float h = 0.0;
  if (delta > 0.0) {
    if (maximum == c.x) h = (c.y - c.z) / delta;
    else if (maximum == c.y) h = 2.0 + (c.z - c.x) / delta;
    else h = 4.0 + (c.x - c.y) / delta;
    h = frac(h / 6.0 + 1.0);
  }
  float s = maximum > 0.0 ? delta / maximum : 0.0;
  return float3(h, s, maximum);
}

float3 hsvToRgb(float3 hsv)
{
  float3 k = frac(float3(hsv.x, hsv.x, hsv.x) + float3(1.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0;
  float3 rgb = saturate(abs(k) - 1.0);
  return hsv.z * lerp(float3(1.0, 1.0, 1.0), rgb, hsv.y);
}

float4 filterValue(float4 x)
{
  float3 c = effectPassToAdjusted(x.xyz);
#ifdef HSV_FULL
  float3 hsv = rgbToHsv(c);
  hsv.x = frac(hsv.x + uHueCycle);
  hsv.y = saturate(hsv.y * uSaturation);
  hsv.z = hsv.z * uValue;
  c = hsvToRgb(hsv);
#else
  c = c * uValue;
#endif
  c = (c - uContrastCenter) * uContrast + uContrastCenter;
  return float4(effectAdjustedToPass(c), x.w);
}

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 texel = int2(IN_POSITION.xy);
  float4 x;
  LAYER_FETCH(tHSVFilter, texel, x)
  float4 below = layerAdjustmentInput(x);
  OUT_COLOR0 = layerAdjustmentComposite(below, filterValue(below), texel);
}
