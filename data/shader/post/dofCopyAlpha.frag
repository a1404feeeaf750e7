// Depth of field, alpha call: the frame's sharp alpha into the red channel of the copy target
// (the blend state writes red only), so that the composite can read it while it writes alpha.
USE_TEXTURE2D(tInput);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float alpha = tInput.Load(int3(int2(IN_POSITION.xy), 0)).a;
  OUT_COLOR0 = float4(alpha, 0.0, 0.0, 0.0);
}
