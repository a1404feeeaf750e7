// One face of the sky's pre-blurred background: for the direction through each texel, the
// blurred sky's average (skyblur.h) at brightness 1, so that drawing the blurred background
// takes one read per pixel.
uniform float4 uSampleKernel[16];
uniform float uSampleLod;
uniform int uFace;
uniform float2 uInverseSize;
USE_TEXTURECUBE(tSkyTexture);

#include "skyblur.h"
#include "skyfiltercommon.h"

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  OUT_COLOR0 = float4(skyBlurAverage(skyFilterDirection(uFace, IN_POSITION.xy * uInverseSize)), 1.0);
}
