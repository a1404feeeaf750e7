// The texel of tTex under the copied rectangle, point sampled so that texels move unchanged.
// With USE_ARRAY, tTex is a 2D texture array and slice uSlice is read.
#ifdef USE_ARRAY
USE_TEXTURE2DARRAY_NOSAMPLER(tTex);
uniform int uSlice;
#else
USE_TEXTURE2D_NOSAMPLER(tTex);
#endif
USE_SAMPLER(uSamp);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
#ifdef USE_ARRAY
  OUT_COLOR0 = tTex.SampleLevel(uSamp, float3(inTexCoord, float(uSlice)), 0.0);
#else
  OUT_COLOR0 = tTex.SampleLevel(uSamp, inTexCoord, 0.0);
#endif
}
