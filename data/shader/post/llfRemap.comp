// Local Laplacian filter: the luminance remapped about one level x: details (differences from
// x smaller than about sigma = 0.1, in luma) are scaled by 1 + clarity, larger steps are left
// as they are: r = l + clarity (l - x) exp(-(l - x)^2 / (2 sigma^2)). Sigma is close to the
// levels' spacing (1/9), so that every luminance between two levels gets about the same gain. Params = (x, clarity); a
// clarity that is not finite counts as 0, one below -1 as -1 (details flattened, not inverted).
#include "postcommon.h"
uniform float2 Params;
USE_TEXTURE2D_NOSAMPLER(tInput);
USE_LOADSTORE_TEXTURE2D(float, oRemapped, 0);

COMPUTE(16, 16, 1)
{
  uint width, height, levels;
  imageSize2D(tInput, width, height, levels);
  if (DISPATCH_THREAD_ID.x >= width || DISPATCH_THREAD_ID.y >= height) return;
  int2 texel = int2(DISPATCH_THREAD_ID.xy);
  float clarity = max(finiteOr0(Params.y), -1.0);
  float l = imageLoad(tInput, texel).x;
  float d = l - Params.x;
  float remapped = l + clarity * d * exp(-d * d / (2.0 * 0.1 * 0.1));
  imageStore(oRemapped, texel, float4(remapped, 0.0, 0.0, 0.0));
}
