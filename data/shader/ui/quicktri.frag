// QuickDraw triangles: the interpolated colour times the texture (premultiplied to match a
// premultiplied texture when uPremultAlpha is 1), passed through the colour processor. The
// processor is the name of a function taking and returning a float4 (COLOR_PROCESSOR); an
// empty name leaves the colour as it is. QUICK_UNTEXTURED builds the variant for lists without
// a texture, which would sample white: the colour alone, with no texture binding per draw.
#ifndef COLOR_PROCESSOR
#define COLOR_PROCESSOR
#endif
#ifndef QUICK_UNTEXTURED
uniform float uPremultAlpha;
USE_TEXTURE2D(tTex);
#endif

float4 processColor(float4 p_color)
{
  return COLOR_PROCESSOR(p_color);
}

BEGIN_PARAMS
  INPUT0(float4, inColor)
  INPUT1(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
#ifdef QUICK_UNTEXTURED
  OUT_COLOR0 = processColor(inColor);
#else
  float4 texel = texture2D(tTex, inTexCoord);
  float4 color = uPremultAlpha > 0.5 ? float4(inColor.rgb * inColor.a, inColor.a) : inColor;
  OUT_COLOR0 = processColor(texel * color);
#endif
}
