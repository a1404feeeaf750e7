// Prepares the upscaler's input colour in place (load/store target 0): values that are not
// finite become 0 and negative ones 0, which the upscaler's temporal filter cannot recover from.
// One thread per pixel, 16 x 16 per group.
USE_LOADSTORE_TEXTURE2D(float, oColor, 0);

float finiteOrZero(float p_value)
{
  return (isnan(p_value) || isinf(p_value)) ? 0.0 : max(p_value, 0.0);
}

COMPUTE(16, 16, 1)
{
  uint width, height;
  imageSize2DRW(oColor, width, height);
  if (DISPATCH_THREAD_ID.x >= width || DISPATCH_THREAD_ID.y >= height) return;
  int2 pixel = int2(DISPATCH_THREAD_ID.xy);
  float4 color = imageLoadRW(oColor, pixel);
  color = float4(finiteOrZero(color.x), finiteOrZero(color.y), finiteOrZero(color.z), finiteOrZero(color.w));
  imageStore(oColor, pixel, color);
}
