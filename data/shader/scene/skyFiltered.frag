// Blurred sky: the reflection cube averaged over 32 directions spread on a disc around the view
// ray (skyblur.h), scaled by the brightness. Drawn only when the sky's pre-blurred background
// (skyBlurFilter.frag) could not be made.
uniform float uSkyBrightness;
uniform float4 uSampleKernel[16];
uniform float uSampleLod;
USE_TEXTURECUBE(tSkyTexture);

#include "skyblur.h"

BEGIN_PARAMS
  INPUT0(float3, inDirection)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  OUT_COLOR0 = float4(skyBlurAverage(normalize(inDirection)) * uSkyBrightness, 1.0);
}
