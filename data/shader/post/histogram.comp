// Histogram of a texture: 4 x 256 bins (red, then green, blue, alpha) of uints in a 4096-byte
// raw buffer, one thread per texel, 16x16 threads per group. Values are clamped to 0..1 and
// binned by round(value x 255).
USE_TEXTURE2D_NOSAMPLER(tInput);
USE_INTERLOCKED_BUFFER(bHistogram, 0);

COMPUTE(16, 16, 1)
{
  uint width, height, levels;
  imageSize2D(tInput, width, height, levels);
  if (DISPATCH_THREAD_ID.x >= width || DISPATCH_THREAD_ID.y >= height) return;
  float4 value = saturate(imageLoad(tInput, int2(DISPATCH_THREAD_ID.xy)));
  uint4 bins = uint4(floor(value * 255.0 + 0.5));
  uint previous;
  interlockedAdd(bHistogram, bins.r, 1u, previous);
  interlockedAdd(bHistogram, 256u + bins.g, 1u, previous);
  interlockedAdd(bHistogram, 512u + bins.b, 1u, previous);
  interlockedAdd(bHistogram, 768u + bins.a, 1u, previous);
}
