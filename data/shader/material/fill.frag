// Material fill: one flat colour, clamped to 0-1 unless the pass writes float storage.
uniform float4 uFillColor;
uniform int uOutputIsFloat;

BEGIN_PARAMS
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  OUT_COLOR0 = uOutputIsFloat != 0 ? uFillColor : saturate(uFillColor);
}
