// Icons: the premultiplied image times the icon's colour.
uniform float4 uColor;
USE_TEXTURE2D(tImage);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float4 texel = texture2D(tImage, inTexCoord);
  OUT_COLOR0 = float4(texel.rgb * uColor.rgb, texel.a) * uColor.a;
}
