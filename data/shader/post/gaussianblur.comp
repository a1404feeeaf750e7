// Separable Gaussian blur (binomial 1 4 6 4 1 / 16) of a one-channel image; the image is
// mirrored about its edges (texel -1 is texel 0, -2 is 1), which keeps the sum of every row and
// column: a pyramid level then has the mean of the one above it, and the local Laplacian
// filter's detail levels have none of their own. "resolution" is the image's size. With
// HORIZONTAL it reads the image (load/store attachment 0) and writes the blurred rows to the scratch image (attachment 1);
// with VERTICAL it reads the scratch image and writes the blurred columns back to the image.
// Reading one image while writing the other keeps every group independent. A group spans 256
// texels along the blur direction, one texel per thread.
uniform int2 resolution;
USE_LOADSTORE_TEXTURE2D(float, oImage, 0);
USE_LOADSTORE_TEXTURE2D(float, oScratch, 1);

// Index p of a row or column of n texels mirrored into it (|p| reaches at most 2 past an edge).
int mirrored(int p, int n)
{
  p = p < 0 ? -p - 1 : p;
  p = p >= n ? 2 * n - p - 1 : p;
  return clamp(p, 0, n - 1);
}

#ifdef HORIZONTAL
COMPUTE(256, 1, 1)
#else
COMPUTE(1, 256, 1)
#endif
{
  int2 texel = int2(DISPATCH_THREAD_ID.xy);
  if (texel.x >= resolution.x || texel.y >= resolution.y) return;
  const float kWeights[5] = {0.0625, 0.25, 0.375, 0.25, 0.0625};
  float sum = 0.0;
#ifdef HORIZONTAL
  HINT_UNROLL
  for (int t = -2; t <= 2; ++t)
    sum += kWeights[t + 2] * imageLoadRW(oImage, int2(mirrored(texel.x + t, resolution.x), texel.y)).x;
  imageStore(oScratch, texel, float4(sum, 0.0, 0.0, 0.0));
#else
  HINT_UNROLL
  for (int t = -2; t <= 2; ++t)
    sum += kWeights[t + 2] * imageLoadRW(oScratch, int2(texel.x, mirrored(texel.y + t, resolution.y))).x;
  imageStore(oImage, texel, float4(sum, 0.0, 0.0, 0.0));
#endif
}
