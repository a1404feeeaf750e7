// The scale-reference quad: the premultiplied image tinted by uColor (its alpha included).
uniform float4 uColor;
USE_TEXTURE2D(tImage);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float4 texel = texture2D(tImage, inTexCoord);
  OUT_COLOR0 = texel * uColor;
}
