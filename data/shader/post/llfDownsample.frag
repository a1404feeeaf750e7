// Local Laplacian filter: one level of a Gaussian pyramid from the blurred level above it. Target
// texel p is the mean of source texels 2p and 2p + 1 in both directions: the block that the
// point upsampling of llfLaplacian and llfReconstruct spreads texel p back over. (Keeping only
// texel 2p would move each coarser level half a texel towards the origin, and the last level,
// the picture's mean that the filter keeps, would stand for one corner instead: clarity then
// brightens or darkens the whole picture by the difference.) Rows and columns past the source
// edge repeat its last one.
USE_TEXTURE2D_NOSAMPLER(tInput);
USE_SAMPLER(samplerPoint);

BEGIN_PARAMS
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  uint width, height, levels;
  imageSize2D(tInput, width, height, levels);
  int2 last = int2(int(width) - 1, int(height) - 1);
  int2 first = int2(IN_POSITION.xy) * 2;
  int2 second = min(first + 1, last);
  first = min(first, last);
  float value = imageLoad(tInput, first).x + imageLoad(tInput, int2(second.x, first.y)).x +
                imageLoad(tInput, int2(first.x, second.y)).x + imageLoad(tInput, second).x;
  OUT_COLOR0 = float4(0.25 * value, 0.0, 0.0, 1.0);
}
