// The alpha fill: uColor everywhere; the blend state of the fill mode decides what reaches the
// map (alpha only).
uniform float4 uColor;

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  OUT_COLOR0 = uColor;
}
