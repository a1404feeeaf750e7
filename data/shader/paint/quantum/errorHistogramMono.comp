// Error histogram of a one- or two-component test image against its reference: one thread
// per texel of tTex1, 16 x 16 per group. The first component (and the second when
// uTwoComponents is 1) adds its squared difference (in 8-bit units) and one count to the entry
// of its level, read from the same component of tLevelTex (its red when uMonoLevel is 1).
// Entry v of the buffer is two uints at byte 8v: the sum and the count.
USE_TEXTURE2D_NOSAMPLER(tTex1);
USE_TEXTURE2D_NOSAMPLER(tTex2);
USE_TEXTURE2D_NOSAMPLER(tLevelTex);
USE_INTERLOCKED_BUFFER(bHistogram, 0);
uniform float uMonoLevel;
uniform float uTwoComponents;

COMPUTE(16, 16, 1)
{
  uint width, height, levels;
  imageSize2D(tTex1, width, height, levels);
  if (DISPATCH_THREAD_ID.x >= width || DISPATCH_THREAD_ID.y >= height) return;
  int2 t = int2(DISPATCH_THREAD_ID.xy);
  int2 a = int2(floor(saturate(imageLoad(tTex1, t).xy) * 255.0 + 0.5));
  int2 b = int2(floor(saturate(imageLoad(tTex2, t).xy) * 255.0 + 0.5));
  uint2 level = uint2(floor(saturate(imageLoad(tLevelTex, t).xy) * 255.0 + 0.5));
  if (uMonoLevel > 0.5) level = level.xx;
  int2 d = a - b;
  uint previous;
  interlockedAdd(bHistogram, level.x * 2u, uint(d.x * d.x), previous);
  interlockedAdd(bHistogram, level.x * 2u + 1u, 1u, previous);
  if (uTwoComponents > 0.5)
  {
    interlockedAdd(bHistogram, level.y * 2u, uint(d.y * d.y), previous);
    interlockedAdd(bHistogram, level.y * 2u + 1u, 1u, previous);
  }
}
