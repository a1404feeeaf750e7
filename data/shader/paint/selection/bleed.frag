// One bleed step of the selection: a texel no UV triangle covers (tCoverage below one half)
// takes the largest value of itself and its eight neighbours, so the selection spreads one
// texel further into the gutters each pass; covered texels keep their value. Without coverage
// (uHasCoverage 0) every texel counts as covered.
USE_TEXTURE2D_NOSAMPLER(tTex);
USE_TEXTURE2D_NOSAMPLER(tCoverage);
uniform int2 uBufferSize;
uniform int uHasCoverage;
uniform int uFinalPass;

BEGIN_PARAMS
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 last = max(uBufferSize - int2(1, 1), int2(0, 0));
  int2 p = clamp(int2(IN_POSITION.xy), int2(0, 0), last);
  float value = tTex.Load(int3(p, 0)).r;
  if (uHasCoverage != 0 && tCoverage.Load(int3(p, 0)).r < 0.5) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        value = max(value, tTex.Load(int3(clamp(p + int2(dx, dy), int2(0, 0), last), 0)).r);
  }
  if (uFinalPass != 0) value = saturate(value);
  OUT_COLOR0 = float4(value, value, value, 1.0);
}
