// What the generator effects' shaders share: the input map (tTempInputMap, the processor's
// blurred copy after a blur prepass) read at the texel, sharpened by an 8-tap kernel, then the
// processor's adjustments: contrast about the centre, intensity, invert. At the defaults the
// adjusted value is the map's value. The value is coloured through the channel gradient
// (tTextureGradient, reversed by uInvertGradient) and composited through the blend stage.
//
// Before including, a generator defines GEN_INTENSITY, GEN_INVERT, GEN_CONTRAST, GEN_CENTER,
// GEN_BLUR_OR_SHARP and GEN_SHARPNESS as its suffixed uniforms, and may define
// GEN_SHAPE(value) to reshape the map value before the adjustments, and GEN_MAP_VALUE(texel
// value, texel) to turn the whole fetched texel into the map value (the red channel by default);
// with GEN_NO_MAIN it writes its own entry points.
#include "layerblend.h"

uniform int uInvertGradient;
// 1 when the map is sampled through an sRGB view: its stored value is the encoded one.
uniform int uGeneratorMapSRGB;
USE_TEXTURE2D_NOSAMPLER(tTempInputMap);
USE_TEXTURE2D_NOSAMPLER(tTextureGradient);

// The stored texel of the map at target texel p_texel; texels beyond the map's border (the
// sharpen's neighbours of the border texels) repeat the edge.
float4 generatorTexelAt(int2 p_texel)
{
  uint w, h, mips;
  tTempInputMap.GetDimensions(0, w, h, mips);
  int3 t = layerTexelOf(w, h, p_texel);
  t.xy = clamp(t.xy, int2(0, 0), int2(int(w) - 1, int(h) - 1));
  return tTempInputMap.Load(t);
}

float generatorMapAt(int2 p_texel)
{
  float4 v = generatorTexelAt(p_texel);
  if (uGeneratorMapSRGB != 0) v.xyz = layerLinearToSrgb(v.xyz);
#ifdef GEN_MAP_VALUE
  return GEN_MAP_VALUE(v, p_texel);
#else
  return v.x;
#endif
}

float generatorValue(int2 p_texel)
{
  float v = generatorMapAt(p_texel);
  if (GEN_BLUR_OR_SHARP > 0.5 && GEN_SHARPNESS > 0.0) {
    float around = 0.0;
    for (int y = -1; y <= 1; ++y)
      for (int x = -1; x <= 1; ++x)
        if (x != 0 || y != 0) around += generatorMapAt(p_texel + int2(x, y));
    v = v + GEN_SHARPNESS * (v - around / 8.0);
  }
#ifdef GEN_SHAPE
  v = GEN_SHAPE(v);
#endif
  v = (v - GEN_CENTER) * GEN_CONTRAST + GEN_CENTER;
  v = v * max(GEN_INTENSITY, 0.0);
  v = saturate(v);
  if (GEN_INVERT > 0.5) v = 1.0 - v;
  return v;
}

float4 generatorColor(float p_value)
{
  float x = saturate(p_value);
  if (uInvertGradient != 0) x = 1.0 - x;
  uint w, h, mips;
  tTextureGradient.GetDimensions(0, w, h, mips);
  float at = x * float(max(w, 1u) - 1u);
  int i = int(floor(at));
  int j = min(i + 1, int(w) - 1);
  float4 color = lerp(tTextureGradient.Load(int3(i, 0, 0)), tTextureGradient.Load(int3(j, 0, 0)), at - float(i));
  // The ramp holds perceptual values. The blend stage takes the layer perceptual, except that it
  // encodes it first when its input is linear, and the Replace mode writes it as it stands.
#if defined(LAYER_OUTPUT_PERCEPTUAL)
#if LAYER_BLEND == 4
#ifdef LAYER_OUTPUT_LINEAR
  color.xyz = layerSrgbToLinear(color.xyz);
#endif
#elif defined(LAYER_INPUT_LINEAR)
  color.xyz = layerSrgbToLinear(color.xyz);
#endif
#endif
  return color;
}

#ifndef GEN_NO_MAIN
#ifdef LAYER_COMPUTE
COMPUTE(8, 8, 1)
{
  int2 texel;
  if (!layerComputeTexel(GROUP_ID, GROUP_THREAD_ID, texel)) return;
  imageStore(oLayerTarget, texel, layerComposite(generatorColor(generatorValue(texel)), texel));
}
#else
BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  INPUT1(float3, inWorldPosition)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 texel = int2(IN_POSITION.xy);
  float4 value = layerComposite(generatorColor(generatorValue(texel)), texel);
#ifdef RASTER_IN_PLACE
  imageStore(oLayerTarget, texel, value);
  OUT_COLOR0 = float4(1.0, 1.0, 1.0, 1.0);
#else
  OUT_COLOR0 = value;
#endif
}
#endif
#endif
