// Resolves one tile: each output texel is the mean of the SAMPLE_COUNT texels (a square block)
// of the tile texture that fall on it. RESOLVE_ALPHASATURATE averages colour over covered
// samples and makes any coverage opaque; RESOLVE_ALPHAIGNOREZERO averages colour and alpha over
// covered samples only.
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
  float covered = 0.0;
  for (int y = 0; y < side; ++y)
  {
    for (int x = 0; x < side; ++x)
    {
      float4 v = imageLoad(tInput, clamp(base + int2(x, y), int2(0, 0), int2(int(w) - 1, int(h) - 1)));
#if defined(RESOLVE_ALPHASATURATE) || defined(RESOLVE_ALPHAIGNOREZERO)
      if (v.a > 0.0)
      {
        sum += v;
        covered += 1.0;
      }
#else
      sum += v;
      covered += 1.0;
#endif
    }
  }
  float4 result = covered > 0.0 ? sum / covered : float4(0.0, 0.0, 0.0, 0.0);
#ifdef RESOLVE_ALPHASATURATE
  if (covered > 0.0) result.a = 1.0;
#endif
  OUT_COLOR0 = result;
}
