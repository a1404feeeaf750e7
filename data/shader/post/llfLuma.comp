// Local Laplacian filter: the image's luminance and the colour ratio. The filter works on the
// Rec. 709 luma Y itself (postcommon.h): its levels 0 to 1 cover the picture's usual range and
// a detail that the remap scales up and down alike keeps the mean brightness (a curved
// domain, such as Y / (K + Y), would turn the same symmetric change into a brighter picture on
// the way back). Highlights above 1 lie beyond the last level and keep their detail as it is.
// The ratio is colour / Y, or grey where the pixel is black. Non-finite colour counts as 0.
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
  imageStore(oLuma, texel, float4(min(luma, LLF_LUMA_CAP), 0.0, 0.0, 0.0));
  float3 ratio = luma > 1.0e-6 ? color / luma : float3(1.0, 1.0, 1.0);
  imageStore(oRatio, texel, float4(ratio, 0.0));
}
