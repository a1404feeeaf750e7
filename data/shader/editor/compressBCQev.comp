// BC5 compression of a texture region into a buffer of block rows, one thread per 4x4 block:
// the first two channels each as a BC4 block with the end points of the smallest largest error
// (16 bytes per block, red first), at element j uRowSize + i of the buffer seen as 16-byte
// elements. uChannels 3 writes both halves; 2 only the green half, leaving the red one as the
// buffer holds it; 1 only the red half, with the end points that leave the narrowest spread of
// errors, for a green channel that is to hold red's error (the smaller that spread, the finer
// green's steps). The caller also passes the mapping of its two-channel
// data (uCorrectionBias, uCorrectionRangeInv); the values are encoded as they are, so the
// mapping needs no undoing after decoding.
#include "bc4common.h"

uniform int2 uBlockCounts;
uniform int2 uSrcOffset;
uniform int2 uSrcMax;
uniform int uSrcLod;
uniform int uRowSize;
uniform int uChannels;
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
  int at = (block.y * uRowSize + block.x) * 4;
  if (uChannels == 1) {
    interlockedStore2(bBlocks, at, encodeBC4BlockMinimax(red, true));
  } else if (uChannels == 2) {
    interlockedStore2(bBlocks, at + 2, encodeBC4BlockMinimax(green, false));
  } else {
    interlockedStore4(bBlocks, at, uint4(encodeBC4BlockMinimax(red, false), encodeBC4BlockMinimax(green, false)));
  }
}
