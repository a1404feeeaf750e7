// The gradient map adjustment: the Rec. 709 luminance of the content below (tTexture) picks a
// place along the channel's colour and alpha gradients (grey channels: their value) (512 x 1
// lookup textures, texel i the value at i / 511). With uSRGBInput (8-bit sRGB storage) the
// gradients are the ones blended in sRGB space, stored linear, and the place is the sRGB
// encoding of the luminance, so that the place along the ramp and the ramp's blending share
// one space and a black-to-white gradient keeps every grey; other channels place the
// luminance of their linear values along the plain gradients. The alpha gradient's grey value
// is the layer's opacity over the content; alpha is kept (layerAdjustmentComposite).
#include "layerblend.h"
#include "effectstored.h"

USE_TEXTURE2D_NOSAMPLER(tTexture);
USE_TEXTURE2D_NOSAMPLER(tTextureColorGradient);
USE_TEXTURE2D_NOSAMPLER(tTextureAlphaGradient);

// The gradient at t in 0..1, linearly between the texels around it.
float4 gradientAt(int p_which, float p_t)
{
  float x = saturate(p_t) * 511.0;
  int i = int(floor(x));
  int j = min(i + 1, 511);
  float f = x - float(i);
  float4 a, b;
  if (p_which == 0) {
    a = tTextureColorGradient.Load(int3(i, 0, 0));
    b = tTextureColorGradient.Load(int3(j, 0, 0));
  } else {
    a = tTextureAlphaGradient.Load(int3(i, 0, 0));
    b = tTextureAlphaGradient.Load(int3(j, 0, 0));
  }
  return lerp(a, b, f);
}

float4 mapValue(float4 x)
{
  // Colour channels index by the luminance of linear values (the stored ones decoded where the
  // pass holds the sRGB encoding), encoded again along the sRGB-blended gradients.
#if LAYER_OUTPUT == 1 || LAYER_OUTPUT == 2 || LAYER_OUTPUT == 3 || LAYER_OUTPUT == 11 || LAYER_OUTPUT == 13 || \
    LAYER_OUTPUT == 14 || LAYER_OUTPUT == 16 || LAYER_OUTPUT == 17 || LAYER_OUTPUT == 18 || LAYER_OUTPUT == 20 || \
    LAYER_OUTPUT == 21
  float t = dot(effectPassToLinear(x.xyz), float3(0.2126, 0.7152, 0.0722));
  if (uSRGBInput != 0) t = layerLinearToSrgb(float3(t, t, t)).x;
#else
  // Grey channels hold their value in the first component (the others may carry anything).
  float t = x.x;
#endif
  float4 color = gradientAt(0, t);
  float opacity = gradientAt(1, t).x;
  // The sRGB-blended gradients hold linear values, the plain ones stored (linear) values.
  float3 result = effectLinearToPass(color.xyz);
  return float4(result, opacity);
}

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 texel = int2(IN_POSITION.xy);
  float4 x;
  LAYER_FETCH(tTexture, texel, x)
  float4 below = layerAdjustmentInput(x);
  float4 mapped = mapValue(below);
  OUT_COLOR0 = layerAdjustmentComposite(below, float4(mapped.xyz, below.w), mapped.w, texel);
}
