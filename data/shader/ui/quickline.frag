// QuickDraw line segments: the interpolated colour times the texture at (u along, v across);
// with uPremultAlpha the texture holds premultiplied colour and the colour is premultiplied to
// match.
uniform float uPremultAlpha;
USE_TEXTURE2D(tTex);

BEGIN_PARAMS
  INPUT0(float4, inColor)
  INPUT1(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float4 texel = texture2D(tTex, inTexCoord);
  float4 color = uPremultAlpha > 0.5 ? float4(inColor.rgb * inColor.a, inColor.a) : inColor;
  OUT_COLOR0 = texel * color;
}
