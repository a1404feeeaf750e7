// The cached UV wire: premultiplied colour and coverage, composited as they are.
USE_TEXTURE2D(tWire);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  OUT_COLOR0 = texture2DLod(tWire, inTexCoord, 0.0);
}
