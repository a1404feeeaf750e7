// Material surface fill: one channel of a surface from its fill texture (the channel's own
// texture, or the white or grey substitute for flat values), adjusted by the channel settings:
// replaced by the goal colour, recoloured by a hue/saturation/value shift, contrast about 0.5,
// inverted (contrast 0 means none), and the normal's green flipped for left-handed maps. Results are clamped to 0-1
// with alpha 1.
USE_TEXTURE2D(tFillTexture);

uniform int uFillGrayScale;
uniform int uReplaceColor;
uniform int uInvert;
uniform int uNormalChannel;
uniform int uSurfaceUseRecolor;
uniform float3 uSurfaceHSVRecolor;   // hue shift in degrees, saturation shift, value factor
uniform float3 uSurfaceRecolorGoalRGB;
uniform float uSurfaceContrast;
uniform float uSurfaceLeftHandedNormals;
uniform float uUseMetalWorkflow;

float3 rgbToHsv(float3 c) {
  float maxc = max(c.r, max(c.g, c.b));
  float minc = min(c.r, min(c.g, c.b));
  float delta = maxc - minc;
  float h = 0.0;
  if (delta > 0.0) {
    if (maxc == c.r)
      h = 60.0 * ((c.g - c.b) / delta);
    else if (maxc == c.g)
      h = 60.0 * ((c.b - c.r) / delta + 2.0);
    else
      h = 60.0 * ((c.r - c.g) / delta + 4.0);
  }
  if (h < 0.0) h += 360.0;
  float s = maxc > 0.0 ? delta / maxc : 0.0;
  return float3(h, s, maxc);
}

float3 hsvToRgb(float3 hsv) {
  float h = hsv.x - 360.0 * floor(hsv.x / 360.0);
  float c = hsv.z * hsv.y;
  float x = c * (1.0 - abs(fmod(h / 60.0, 2.0) - 1.0));
  float m = hsv.z - c;
  float3 rgb;
  if (h < 60.0)
    rgb = float3(c, x, 0.0);
  else if (h < 120.0)
    rgb = float3(x, c, 0.0);
  else if (h < 180.0)
    rgb = float3(0.0, c, x);
  else if (h < 240.0)
    rgb = float3(0.0, x, c);
  else if (h < 300.0)
    rgb = float3(x, 0.0, c);
  else
    rgb = float3(c, 0.0, x);
  return rgb + m;
}

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float4 sampled = texture2D(tFillTexture, inTexCoord);
  float3 value = uFillGrayScale != 0 ? sampled.rrr : sampled.rgb;
  // A replaced colour is the goal itself and is not shifted again. A recoloured Normal is its flat
  // colour (textures and materials are not recoloured there): no shift turns the white substitute
  // into a direction.
  if (uReplaceColor != 0 || (uNormalChannel != 0 && uSurfaceUseRecolor != 0)) {
    value = uSurfaceRecolorGoalRGB;
  } else if (uSurfaceUseRecolor != 0) {
    float3 hsv = rgbToHsv(value);
    hsv.x += uSurfaceHSVRecolor.x;
    hsv.y = saturate(hsv.y + uSurfaceHSVRecolor.y);
    hsv.z = hsv.z * uSurfaceHSVRecolor.z;
    value = hsvToRgb(hsv);
  }
  // A contrast of 0 (flat values) leaves the value as it is.
  if (uSurfaceContrast > 0.0) value = 0.5 + (value - 0.5) * uSurfaceContrast;
  if (uInvert != 0) value = 1.0 - value;
  if (uNormalChannel != 0 && uSurfaceLeftHandedNormals > 0.5) value.g = 1.0 - value.g;
  OUT_COLOR0 = float4(saturate(value), 1.0);
}
