// BC5 compression without correction: the first two channels each as a BC4 block, 16 bytes per
// block at element j uRowSize + i of the buffer seen as 16-byte elements.
#include "bc4common.h"

uniform int2 uBlockCounts;
uniform int2 uSrcOffset;
uniform int2 uSrcMax;
uniform int uSrcLod;
uniform int uRowSize;
USE_TEXTURE2D_NOSAMPLER(tSource);
USE_INTERLOCKED_BUFFER(bBlocks, 0);

COMPUTE(8, 8, 1)
{
  int2 block = int2(DISPATCH_THREAD_ID.xy);
  if (block.x >= uBlockCounts.x || block.y >= uBlockCounts.y) return;
  float red[16];
  float green[16];
  for (int t = 0; t < 16; ++t) {
    int2 texel = min(uSrcOffset + block * 4 + int2(t % 4, t / 4), uSrcMax);
    float2 value = imageLoadLod(tSource, texel, uSrcLod).rg;
    red[t] = value.x;
    green[t] = value.y;
  }
  interlockedStore4(bBlocks, (block.y * uRowSize + block.x) * 4,
                    uint4(encodeBC4Block(red), encodeBC4Block(green)));
}
