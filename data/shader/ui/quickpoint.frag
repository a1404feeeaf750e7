// QuickDraw points: the point's colour.
BEGIN_PARAMS
  INPUT0(float4, inColor)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  OUT_COLOR0 = inColor;
}
