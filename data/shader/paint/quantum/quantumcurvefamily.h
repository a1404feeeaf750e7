// The one-value response curves of the quantum passes (see quantummultipliergenerator.frag):
// a bend k or a gain g about the middle, packed into one value c of 0..1.
#ifndef QC_MAX_GAIN
#define QC_MAX_GAIN 16.0
#endif

float quantumBendCurve(float p_s, float p_y0, float p_y5, float p_k)
{
  return lerp(p_y0, p_y5, p_s) + p_k * 4.0 * p_s * (1.0 - p_s);
}

float quantumGainCurve(float p_s, float p_y0, float p_y5, float p_g)
{
  return lerp(p_y0, p_y5, saturate(0.5 + p_g * (p_s - 0.5)));
}

// The curve of a packed value at s (0..1).
float quantumPackedCurve(float p_s, float p_y0, float p_y5, float p_code)
{
  if (p_code > 0.5) return quantumGainCurve(p_s, p_y0, p_y5, (p_code - 0.5) * 2.0 * QC_MAX_GAIN);
  return quantumBendCurve(p_s, p_y0, p_y5, p_code * 4.0 - 1.0);
}

// The squared misfit of a gain at the four inner levels y at s.
float quantumGainMisfit(float p_g, float p_y0, float p_y5, float4 p_y, float4 p_s)
{
  float4 e = float4(quantumGainCurve(p_s.x, p_y0, p_y5, p_g), quantumGainCurve(p_s.y, p_y0, p_y5, p_g),
                    quantumGainCurve(p_s.z, p_y0, p_y5, p_g), quantumGainCurve(p_s.w, p_y0, p_y5, p_g)) - p_y;
  return dot(e, e);
}

// The packed value of the family that fits the four inner levels y at s better: the bend k, or
// the best gain among the least-squares one p_g (exact where no level is levelled off) and 32
// gains from 0.5 to QC_MAX_GAIN (where some are); the bend on a tie.
float quantumCurveCode(float p_k, float p_g, float p_y0, float p_y5, float4 p_y, float4 p_s)
{
  float4 eb = float4(quantumBendCurve(p_s.x, p_y0, p_y5, p_k), quantumBendCurve(p_s.y, p_y0, p_y5, p_k),
                     quantumBendCurve(p_s.z, p_y0, p_y5, p_k), quantumBendCurve(p_s.w, p_y0, p_y5, p_k)) - p_y;
  float bendMisfit = dot(eb, eb);
  float bestGain = p_g;
  float gainMisfit = p_g > 0.0 ? quantumGainMisfit(p_g, p_y0, p_y5, p_y, p_s) : 1e30;
  for (int i = 0; i < 32; ++i) {
    float g = 0.5 * exp2(float(i) * (log2(QC_MAX_GAIN / 0.5) / 31.0));
    float misfit = quantumGainMisfit(g, p_y0, p_y5, p_y, p_s);
    if (misfit < gainMisfit) {
      gainMisfit = misfit;
      bestGain = g;
    }
  }
  if (gainMisfit < bendMisfit) return 0.5 + max(bestGain / (2.0 * QC_MAX_GAIN), 1.0 / 65535.0);
  return p_k * 0.25 + 0.25;
}
