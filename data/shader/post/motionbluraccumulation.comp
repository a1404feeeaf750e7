// Motion blur: keeps the running mean of the sub-frames in the accumulation buffer (load/store
// target 0). Sub-frame uSample (from 0) weighs 1 / (uSample + 1), so sub-frame 0 replaces
// whatever the buffer held. One thread per pixel, 8 x 8 per group.
USE_TEXTURE2D_NOSAMPLER(tInput);
USE_LOADSTORE_TEXTURE2D(float, oAccumulation, 0);
uniform int uSample;

COMPUTE(8, 8, 1)
{
  uint width, height;
  imageSize2DRW(oAccumulation, width, height);
  if (DISPATCH_THREAD_ID.x >= width || DISPATCH_THREAD_ID.y >= height) return;
  int2 pixel = int2(DISPATCH_THREAD_ID.xy);
  float4 color = imageLoad(tInput, pixel);
  if (uSample > 0)
    color = lerp(imageLoadRW(oAccumulation, pixel), color, 1.0 / float(uSample + 1));
  imageStore(oAccumulation, pixel, color);
}
