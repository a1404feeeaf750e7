// Baker map editor, stroke mask: the 3D dab's coverage, added to the mask by the blend state.
USE_TEXTURE2D(tInput);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float coverage = texture2D(tInput, inTexCoord).x;
  OUT_COLOR0 = float4(coverage, coverage, coverage, coverage);
}
