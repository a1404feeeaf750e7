// Error histogram of a four-component test image against its reference: one thread per texel
// of tTex1, 16 x 16 per group. Each colour component adds its squared difference (in 8-bit
// units) and one count to the entry of its level, read from tLevelTex (its red for every
// component when uMonoLevel is 1). Entry v of the buffer is two uints at byte 8v: the sum and
// the count.
USE_TEXTURE2D_NOSAMPLER(tTex1);
USE_TEXTURE2D_NOSAMPLER(tTex2);
USE_TEXTURE2D_NOSAMPLER(tLevelTex);
USE_INTERLOCKED_BUFFER(bHistogram, 0);
uniform float uMonoLevel;

COMPUTE(16, 16, 1)
{
  uint width, height, levels;
  imageSize2D(tTex1, width, height, levels);
  if (DISPATCH_THREAD_ID.x >= width || DISPATCH_THREAD_ID.y >= height) return;
  int2 t = int2(DISPATCH_THREAD_ID.xy);
  int4 a = int4(floor(saturate(imageLoad(tTex1, t)) * 255.0 + 0.5));
  int4 b = int4(floor(saturate(imageLoad(tTex2, t)) * 255.0 + 0.5));
  uint4 level = uint4(floor(saturate(imageLoad(tLevelTex, t)) * 255.0 + 0.5));
  if (uMonoLevel > 0.5) level = level.xxxx;
  int4 d = a - b;
  uint previous;
  interlockedAdd(bHistogram, level.x * 2u, uint(d.x * d.x), previous);
  interlockedAdd(bHistogram, level.x * 2u + 1u, 1u, previous);
  interlockedAdd(bHistogram, level.y * 2u, uint(d.y * d.y), previous);
  interlockedAdd(bHistogram, level.y * 2u + 1u, 1u, previous);
  interlockedAdd(bHistogram, level.z * 2u, uint(d.z * d.z), previous);
  interlockedAdd(bHistogram, level.z * 2u + 1u, 1u, previous);
}
