// Blends the denoised image (tInput) into the colour accumulation (load/store target 0) by
// uStrength, with the rule of the CPU mix: a firefly (accumulated luminance above the denoised
// one by more than 0.1, luminances 0.299/0.587/0.114, 0 when negative and never capped at 1, so
// that a firefly over a bright pixel counts) takes the denoised colour whatever the strength.
// Alpha stays the accumulation's. One thread per pixel, 8 x 8 per group.
USE_TEXTURE2D_NOSAMPLER(tInput);
USE_LOADSTORE_TEXTURE2D(float, oColor, 0);
uniform float uStrength;

float mixLuminance(float3 c)
{
  return max(dot(c, float3(0.299, 0.587, 0.114)), 0.0);
}

COMPUTE(8, 8, 1)
{
  uint width, height;
  imageSize2DRW(oColor, width, height);
  if (DISPATCH_THREAD_ID.x >= width || DISPATCH_THREAD_ID.y >= height) return;
  int2 pixel = int2(DISPATCH_THREAD_ID.xy);
  float4 noisy = imageLoadRW(oColor, pixel);
  float4 denoised = imageLoad(tInput, pixel);
  // An accumulated colour that is not finite takes the denoised colour as it stands: any share
  // of it (0 x infinity included) would leave a NaN.
  bool finite = !any(isnan(noisy.rgb)) && !any(isinf(noisy.rgb));
  float e = !finite || mixLuminance(noisy.rgb) > mixLuminance(denoised.rgb) + 0.1 ? 1.0 : uStrength;
  float3 rgb = e == 1.0 ? denoised.rgb : lerp(noisy.rgb, denoised.rgb, e);
  imageStore(oColor, pixel, float4(rgb, noisy.a));
}
