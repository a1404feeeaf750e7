// Plain full-size copy of a texture into a load/store image, one thread per texel: the unit of
// the benchmark floors' compute passes.
uniform int2 uSize;
USE_TEXTURE2D_NOSAMPLER(tInput);
USE_LOADSTORE_TEXTURE2D(float, oResult, 0);

COMPUTE(8, 8, 1)
{
  int2 pixel = int2(DISPATCH_THREAD_ID.xy);
  if (all(pixel < uSize)) imageStore(oResult, pixel, imageLoad(tInput, pixel));
}
