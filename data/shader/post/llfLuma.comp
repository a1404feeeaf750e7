// Local Laplacian filter: the image's luminance in the filter's domain and the colour ratio.
// The domain value is llfLumaToDomain of the Rec. 709 luma Y (postcommon.h); the ratio is
// colour / Y, or grey where the pixel is black. Non-finite colour counts as 0.
#include "postcommon.h"
USE_TEXTURE2D_NOSAMPLER(tInput);
USE_LOADSTORE_TEXTURE2D(float, oLuma, 0);
USE_LOADSTORE_TEXTURE2D(float, oRatio, 1);

COMPUTE(16, 16, 1)
{
  uint width, height, levels;
  imageSize2D(tInput, width, height, levels);
  if (DISPATCH_THREAD_ID.x >= width || DISPATCH_THREAD_ID.y >= height) return;
  int2 texel = int2(DISPATCH_THREAD_ID.xy);
  float3 color = max(finiteOr0(imageLoad(tInput, texel)).rgb, float3(0.0, 0.0, 0.0));
  float luma = postLuma(color);
  imageStore(oLuma, texel, float4(llfLumaToDomain(luma), 0.0, 0.0, 0.0));
  float3 ratio = luma > 1.0e-6 ? color / luma : float3(1.0, 1.0, 1.0);
  imageStore(oRatio, texel, float4(ratio, 0.0));
}
