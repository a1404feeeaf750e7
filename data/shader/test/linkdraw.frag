// Test pixel stage: reads only the second varying of linkdraw.vert and writes it unchanged.
BEGIN_PARAMS
  INPUT1(float4, inSecond)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  OUT_COLOR0 = inSecond;
}
