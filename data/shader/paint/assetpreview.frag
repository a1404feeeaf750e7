// The texture export preview: what an output map's image holds, packed from up to four channel
// textures. Grey channels arrive with their value in the first component (the others 0).
//   uSwizzleRGBA  the colour and alpha of tChannelR as they are (a grey channel as grey)
//   uSwizzleRGB   the colour from tChannelR, tChannelG and tChannelB: one texture bound to all
//                 three gives its colour, otherwise each gives its first component
//   uSwizzleAlpha the alpha is tChannelA's first component (else 1)
// uLinearChannels marks the textures whose values are stored as they are (not sRGB): they are
// decoded here, so that the display's sRGB encoding shows the bytes the exported file holds.
uniform int uSwizzleRGBA;
uniform int4 uLinearChannels;
uniform int uSwizzleRGB;
uniform int uSwizzleAlpha;
USE_TEXTURE2D(tChannelR);
USE_TEXTURE2D(tChannelG);
USE_TEXTURE2D(tChannelB);
USE_TEXTURE2D(tChannelA);

bool looksGrey(float4 p_texel) { return p_texel.g == 0.0 && p_texel.b == 0.0; }

float4 shownValue(float4 p_texel, int p_linear)
{
  if (p_linear == 0) return p_texel;
  float3 c = saturate(p_texel.rgb);
  float3 low = c / 12.92;
  float3 high = pow((c + 0.055) / 1.055, float3(2.4, 2.4, 2.4));
  return float4(c.r <= 0.04045 ? low.r : high.r, c.g <= 0.04045 ? low.g : high.g, c.b <= 0.04045 ? low.b : high.b, p_texel.a);
}

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float4 r = shownValue(texture2DLod(tChannelR, inTexCoord, 0.0), uLinearChannels.x);
  float4 g = shownValue(texture2DLod(tChannelG, inTexCoord, 0.0), uLinearChannels.y);
  float4 b = shownValue(texture2DLod(tChannelB, inTexCoord, 0.0), uLinearChannels.z);
  float4 a = texture2DLod(tChannelA, inTexCoord, 0.0);
  float4 color = float4(1.0, 1.0, 1.0, 1.0);
  if (uSwizzleRGBA != 0)
  {
    color = looksGrey(r) ? float4(r.rrr, r.a) : r;
  }
  else if (uSwizzleRGB != 0)
  {
    bool one = all(r == g) && all(g == b);
    color.rgb = one && !looksGrey(r) ? r.rgb : float3(r.r, g.r, b.r);
  }
  if (uSwizzleRGBA == 0) color.a = uSwizzleAlpha != 0 ? a.r : 1.0;
  OUT_COLOR0 = color;
}
