// Adds one tile's samples into the sums of the output texels they fall on. Used when an
// output's side is not a multiple of the tiles per side: a tile then starts or ends inside an
// output texel, or is narrower than one, so that a texel's samples lie in several tiles and no
// single tile can resolve it. Drawn with additive blending over the output texels the tile
// touches (the scissor), into two float targets per map: target 0 the colour of the covered
// samples (alpha above 0) and their count, target 1 the colour of every sample and the alpha
// of every sample or, with RESOLVE_COVERED_ALPHA, of the covered ones. resolvemean.frag turns
// the sums into the texel.
//
// uSampleGrid: xy the samples across the whole output, zw the tile's first sample (column, and
// row counted from the top). The samples g of output texel x are those whose centre falls in
// it: x <= (g + 0.5) * width / samples < x + 1.
#include "resolvegrid.h"

USE_TEXTURE2D(tInput);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
  OUTPUT_COLOR1(float4)
END_PARAMS
{
  uint w, h, mips;
  imageSize2D(tInput, w, h, mips);
  int2 texel = int2(IN_POSITION.xy);
  int2 first = max(resolveFirstSample(texel) - int2(uSampleGrid.zw), int2(0, 0));
  int2 end = min(resolveFirstSample(texel + int2(1, 1)) - int2(uSampleGrid.zw), int2(int(w), int(h)));
  float4 covered = float4(0.0, 0.0, 0.0, 0.0);
  float4 all = float4(0.0, 0.0, 0.0, 0.0);
  float coveredAlpha = 0.0;
  // A texel holds at most 8 samples a side (level 3) and one more where the sample grid does
  // not divide it evenly.
  for (int y = 0; y < 16; ++y)
  {
    if (first.y + y >= end.y) break;
    for (int x = 0; x < 16; ++x)
    {
      if (first.x + x >= end.x) break;
      float4 v = imageLoad(tInput, first + int2(x, y));
      all += v;
      if (v.a > 0.0)
      {
        covered += float4(v.rgb, 1.0);
        coveredAlpha += v.a;
      }
    }
  }
  OUT_COLOR0 = covered;
#ifdef RESOLVE_COVERED_ALPHA
  all.a = coveredAlpha;
#endif
  OUT_COLOR1 = all;
}
