// BC4 compression of a texture region into a buffer of block rows, one thread per 4x4 block:
// block (i, j) reads the texels from uSrcOffset + 4 (i, j) of level uSrcLod of tSource
// (coordinates clamped to uSrcMax), encodes their first channel and writes 8 bytes at element
// j uRowSize + i of the buffer seen as 8-byte elements.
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
  float values[16];
  for (int t = 0; t < 16; ++t) {
    int2 texel = min(uSrcOffset + block * 4 + int2(t % 4, t / 4), uSrcMax);
    values[t] = imageLoadLod(tSource, texel, uSrcLod).r;
  }
  uint2 bits = encodeBC4Block(values);
  interlockedStore2(bBlocks, (block.y * uRowSize + block.x) * 2, bits);
}
