// Emitting shapes of lights: one flat colour (premultiplied where blended).
uniform float4 uColor;

BEGIN_PARAMS
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  OUT_COLOR0 = uColor;
}
