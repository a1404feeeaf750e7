// QuickDraw line segments: the interpolated colour times the texture at (u along, v across);
// with uPremultAlpha the texture holds premultiplied colour and the colour is premultiplied to
// match. QUICK_UNTEXTURED builds the variant for lists without a texture, which would sample
// white: the colour alone, with no texture binding per draw.
#ifndef QUICK_UNTEXTURED
uniform float uPremultAlpha;
USE_TEXTURE2D(tTex);
#endif

BEGIN_PARAMS
  INPUT0(float4, inColor)
  INPUT1(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
#ifdef QUICK_UNTEXTURED
  OUT_COLOR0 = inColor;
#else
  float4 texel = texture2D(tTex, inTexCoord);
  float4 color = uPremultAlpha > 0.5 ? float4(inColor.rgb * inColor.a, inColor.a) : inColor;
  OUT_COLOR0 = texel * color;
#endif
}
