// Splits a key image: red and green into attachment 0, blue into attachment 1.
USE_TEXTURE2D_NOSAMPLER(tInput);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
  OUTPUT_COLOR1(float4)
END_PARAMS
{
  float4 v = tInput.Load(int3(int2(IN_POSITION.xy), 0));
  OUT_COLOR0 = float4(v.x, v.y, 0.0, 1.0);
  OUT_COLOR1 = float4(v.z, 0.0, 0.0, 1.0);
}
