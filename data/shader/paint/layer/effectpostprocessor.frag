// The second pass of the dirt and scratch generators: the first pass's mask (tTempInputMap, the
// processor's blurred copy after a blur prepass) sharpened by an 8-tap kernel when sharpening,
// then contrast about the centre, intensity and invert of the input processor, each colour
// component alike; the result goes through the layer's blend stage. At the defaults the mask
// comes through unchanged.
#include "layerblend.h"

uniform float uIntensity;
uniform float uInvert;
uniform float uContrast;
uniform float uContrastCenter;
uniform float uBlurOrSharp;
uniform float uSharpness;
USE_TEXTURE2D_NOSAMPLER(tTempInputMap);

// The mask at target texel p_texel moved by p_offset texels of the mask; texels beyond its border
// repeat the edge.
float4 postMaskAt(int2 p_texel, int2 p_offset)
{
  uint w, h, mips;
  tTempInputMap.GetDimensions(0, w, h, mips);
  int3 t = layerTexelOf(w, h, p_texel);
  t.xy = clamp(t.xy + p_offset, int2(0, 0), int2(int(w) - 1, int(h) - 1));
  return tTempInputMap.Load(t);
}

float4 postValue(int2 p_texel)
{
  float4 v = postMaskAt(p_texel, int2(0, 0));
  float3 c = v.xyz;
  if (uBlurOrSharp > 0.5 && uSharpness > 0.0) {
    float3 around = float3(0.0, 0.0, 0.0);
    for (int y = -1; y <= 1; ++y)
      for (int x = -1; x <= 1; ++x)
        if (x != 0 || y != 0) around += postMaskAt(p_texel, int2(x, y)).xyz;
    c = c + uSharpness * (c - around / 8.0);
  }
  c = (c - uContrastCenter) * uContrast + uContrastCenter;
  c = saturate(c * max(uIntensity, 0.0));
  if (uInvert > 0.5) c = 1.0 - c;
  return float4(c, v.w);
}

#ifdef LAYER_COMPUTE
COMPUTE(8, 8, 1)
{
  int2 texel;
  if (!layerComputeTexel(GROUP_ID, GROUP_THREAD_ID, texel)) return;
  imageStore(oLayerTarget, texel, layerComposite(postValue(texel), texel));
}
#else
BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 texel = int2(IN_POSITION.xy);
  float4 value = layerComposite(postValue(texel), texel);
#ifdef RASTER_IN_PLACE
  imageStore(oLayerTarget, texel, value);
  OUT_COLOR0 = float4(1.0, 1.0, 1.0, 1.0);
#else
  OUT_COLOR0 = value + float4(inTexCoord, 0.0, 0.0) * 0.0;
#endif
}
#endif
