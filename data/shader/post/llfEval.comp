// Local Laplacian filter: the output coefficients of one level from one remapped level x. Each
// coefficient takes the remapped image's coefficient with the weight of x for the input's
// Gaussian value g there: 1 - |g - x| / spacing, at least 0 (linear interpolation between the
// two levels around g). Params = (x, spacing); the first level (x below half a spacing)
// replaces what the level held, the others add to it.
uniform float2 Params;
USE_TEXTURE2D_NOSAMPLER(tG);
USE_TEXTURE2D_NOSAMPLER(tLremap);
USE_LOADSTORE_TEXTURE2D(float, oOutput, 0);

COMPUTE(16, 16, 1)
{
  uint width, height;
  imageSize2DRW(oOutput, width, height);
  if (DISPATCH_THREAD_ID.x >= width || DISPATCH_THREAD_ID.y >= height) return;
  int2 texel = int2(DISPATCH_THREAD_ID.xy);
  float g = saturate(imageLoad(tG, texel).x);
  float weight = max(0.0, 1.0 - abs(g - Params.x) / Params.y);
  float value = weight * imageLoad(tLremap, texel).x;
  if (Params.x >= 0.5 * Params.y) value += imageLoadRW(oOutput, texel).x;
  imageStore(oOutput, texel, float4(value, 0.0, 0.0, 0.0));
}
