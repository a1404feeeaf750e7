// Resolves one tile: each output texel is the mean of the SAMPLE_COUNT texels (a square block)
// of the tile texture that fall on it. Colour is the mean of the covered samples (alpha above 0)
// wherever there is one, so that a texel an island's edge cuts holds the island's value and not a
// blend with the cleared colour of the samples outside it (for an object-space normal map, +z),
// which the padding would then spread; alpha is the covered fraction. RESOLVE_ALPHASATURATE
// makes any coverage opaque; RESOLVE_ALPHAIGNOREZERO averages alpha over covered samples only.
uniform float2 uInputRes;
uniform float4 uScaleBias;
USE_TEXTURE2D(tInput);

#ifndef SAMPLE_COUNT
#define SAMPLE_COUNT 1
#endif

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int side = SAMPLE_COUNT >= 64 ? 8 : (SAMPLE_COUNT >= 16 ? 4 : (SAMPLE_COUNT >= 4 ? 2 : 1));
  uint w, h, mips;
  imageSize2D(tInput, w, h, mips);
  // The tile texel block centred on this fragment. When the output's side is a multiple of the
  // tiles per side the blocks are the tile's own grid of side x side texels; otherwise a tile
  // starts inside an output texel and a grid counted from the tile's edge would take every block
  // of the tile half a texel off. Samples of a texel that the tile shares with its neighbour and
  // that lie in the neighbour repeat the tile's edge.
  int2 base = int2(floor(inTexCoord * float2(float(w), float(h)) - float(side) * 0.5 + 0.5));
  float4 sum = float4(0.0, 0.0, 0.0, 0.0);
  float4 all = float4(0.0, 0.0, 0.0, 0.0);
  float covered = 0.0;
  for (int y = 0; y < side; ++y)
  {
    for (int x = 0; x < side; ++x)
    {
      float4 v = imageLoad(tInput, clamp(base + int2(x, y), int2(0, 0), int2(int(w) - 1, int(h) - 1)));
      all += v;
      if (v.a > 0.0)
      {
        sum += v;
        covered += 1.0;
      }
    }
  }
#if defined(RESOLVE_ALPHASATURATE) || defined(RESOLVE_ALPHAIGNOREZERO)
  float4 result = covered > 0.0 ? sum / covered : float4(0.0, 0.0, 0.0, 0.0);
#else
  // A texel without a covered sample keeps the cleared colour.
  float4 result = covered > 0.0 ? float4(sum.rgb / covered, all.a / float(side * side)) : all / float(side * side);
#endif
#ifdef RESOLVE_ALPHASATURATE
  if (covered > 0.0) result.a = 1.0;
#endif
  OUT_COLOR0 = result;
}
