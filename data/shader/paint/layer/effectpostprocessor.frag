// The dirt generator's post-process pass: the first pass's result (tTempInputMap: the processor's
// blurred copy after a blur prepass, else tProcessorTexture itself) sharpened by an 8-tap kernel
// when the processor asks for it, then blended into the layer through the blend stage.
#include "layerblend.h"

USE_TEXTURE2D_NOSAMPLER(tProcessorTexture);
USE_TEXTURE2D_NOSAMPLER(tTempInputMap);
uniform float uBlurOrSharp;
uniform float uSharpness;

float4 postValue(int2 p_texel)
{
  float4 v;
  LAYER_FETCH(tTempInputMap, p_texel, v)
  if (uBlurOrSharp > 0.5 && uSharpness > 0.0) {
    float4 around = float4(0.0, 0.0, 0.0, 0.0);
    for (int y = -1; y <= 1; ++y)
      for (int x = -1; x <= 1; ++x)
        if (x != 0 || y != 0) {
          float4 n;
          LAYER_FETCH(tTempInputMap, p_texel + int2(x, y), n)
          around += n;
        }
    v = saturate(v + uSharpness * (v - around / 8.0));
  }
  return v;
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
  INPUT1(float3, inWorldPosition)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 texel = int2(IN_POSITION.xy);
  float4 value = layerComposite(postValue(texel), texel);
#ifdef RASTER_IN_PLACE
  imageStore(oLayerTarget, texel, value);
  OUT_COLOR0 = float4(1.0, 1.0, 1.0, 1.0);
#else
  OUT_COLOR0 = value;
#endif
}
#endif
