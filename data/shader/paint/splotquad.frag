// A footprint quad's round coverage (1 inside the unit disc, 0 outside).
BEGIN_PARAMS
  INPUT0(float2, inCorner)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float coverage = saturate((1.0 - length(inCorner)) * 16.0);
  OUT_COLOR0 = float4(coverage, 0.0, 0.0, coverage);
}
