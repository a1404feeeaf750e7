// Local Laplacian filter: the collapsed luminance back into colour, written over the image.
// Each pixel's colour is scaled by Y' / Y (Y' the collapsed luma, at least 0, plus the part of
// the pixel's own luma Y above LLF_LUMA_CAP that the pyramids did not carry); a black pixel that
// gained light takes the grey ratio of tIratio. Alpha is kept; non-finite values become 0.
#include "postcommon.h"
USE_TEXTURE2D_NOSAMPLER(tInput);
USE_TEXTURE2D_NOSAMPLER(tIratio);
USE_LOADSTORE_TEXTURE2D(float, oImage, 0);

COMPUTE(16, 16, 1)
{
  uint width, height;
  imageSize2DRW(oImage, width, height);
  if (DISPATCH_THREAD_ID.x >= width || DISPATCH_THREAD_ID.y >= height) return;
  int2 texel = int2(DISPATCH_THREAD_ID.xy);
  float4 color = finiteOr0(imageLoadRW(oImage, texel));
  float luma = postLuma(max(color.rgb, float3(0.0, 0.0, 0.0)));
  float target = max(finiteOr0(imageLoad(tInput, texel)).x, 0.0) + max(luma - LLF_LUMA_CAP, 0.0);
  float3 result = luma > 1.0e-6 ? color.rgb * (target / luma) : imageLoad(tIratio, texel).rgb * target;
  imageStore(oImage, texel, float4(result, color.a));
}
