// The colour selection: texels of the ID map (tTexture) whose colour lies within an entry's
// threshold of the entry's colour (the largest component difference, at least 1/255, so that an
// exact pick survives 8-bit storage) are selected: 1 inside, 0 outside, composited through the
// blend stage. uColors holds COLOR_COUNT entries (red, green, blue, threshold).
#include "layerblend.h"

#ifndef COLOR_COUNT
#define COLOR_COUNT 0
#endif

USE_TEXTURE2D_NOSAMPLER(tTexture);
// 1 when the map is sampled through an sRGB view: the entries hold the stored values.
uniform int uMapSRGB;
// The thresholds' slider range; the entries' thresholds are taken as they stand.
uniform float uThresholdRange;
#if COLOR_COUNT > 0
uniform float4 uColors[COLOR_COUNT];
#endif

float colorMaskValue(int2 p_texel)
{
  float value = 0.0;
#if COLOR_COUNT > 0
  float4 texel;
  LAYER_FETCH(tTexture, p_texel, texel)
  float3 id = texel.xyz;
  if (uMapSRGB != 0) id = layerLinearToSrgb(id);
  for (int i = 0; i < COLOR_COUNT; ++i) {
    float3 d = abs(id - uColors[i].xyz);
    float tolerance = max(uColors[i].w, 1.0 / 255.0);
    if (max(d.x, max(d.y, d.z)) <= tolerance) value = 1.0;
  }
#endif
  return value;
}

#ifdef LAYER_COMPUTE
COMPUTE(8, 8, 1)
{
  int2 texel;
  if (!layerComputeTexel(GROUP_ID, GROUP_THREAD_ID, texel)) return;
  float v = colorMaskValue(texel);
  imageStore(oLayerTarget, texel, layerComposite(float4(v, v, v, 1.0), texel));
}
#else
BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  INPUT1(float3, inWorldPosition)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 texel = int2(IN_POSITION.xy);
  float v = colorMaskValue(texel);
  float4 value = layerComposite(float4(v, v, v, 1.0), texel);
#ifdef RASTER_IN_PLACE
  imageStore(oLayerTarget, texel, value);
  OUT_COLOR0 = float4(1.0, 1.0, 1.0, 1.0);
#else
  OUT_COLOR0 = value;
#endif
}
#endif
