// A two-component normal map completed: x and y from the stored red and green (0..1 encoded),
// z = sqrt(1 - x^2 - y^2), written back in 0..1 encoding with alpha 1.
USE_TEXTURE2D(tTexture);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float2 xy = texture2DLod(tTexture, inTexCoord, 0.0).rg * 2.0 - 1.0;
  float z = sqrt(saturate(1.0 - dot(xy, xy)));
  OUT_COLOR0 = float4(float3(xy, z) * 0.5 + 0.5, 1.0);
}
