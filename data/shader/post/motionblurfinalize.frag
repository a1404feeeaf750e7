// Motion blur: copies the mean of the sub-frames (tAccumulationBuffer) into the main colour.
USE_TEXTURE2D(tAccumulationBuffer);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  OUT_COLOR0 = imageLoad(tAccumulationBuffer, int2(IN_POSITION.xy));
}
