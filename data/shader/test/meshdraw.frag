// Test pixel stage for mesh buffers: writes the colour of meshdraw.vert.
BEGIN_PARAMS
  INPUT0(float4, inColor)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  OUT_COLOR0 = inColor;
}
