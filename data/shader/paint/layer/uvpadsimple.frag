// The painted texture through the padding table: a texel the table reaches repeats the texel
// whose coordinate the table holds (inside an island that is the texel itself); any other texel
// keeps the source's own.
USE_SAMPLER(smpNearest);
USE_TEXTURE2D_NOSAMPLER(tTexture);
USE_TEXTURE2D_NOSAMPLER(tUVLUT);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float4 table = tUVLUT.SampleLevel(smpNearest, inTexCoord, 0.0);
  float2 from = table.z > 0.25 ? table.xy : inTexCoord;
  OUT_COLOR0 = tTexture.SampleLevel(smpNearest, from, 0.0);
}
