// The texel of tTex under the copied rectangle, point sampled so that texels move unchanged.
USE_TEXTURE2D_NOSAMPLER(tTex);
USE_SAMPLER(uSamp);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  OUT_COLOR0 = tTex.SampleLevel(uSamp, inTexCoord, 0.0);
}
