// The fill effect's pass: one channel of a material surface (its texture, or the white or grey
// substitute for flat values, scaled by the channel's colour) adjusted by the channel settings,
// then blended through the layer's stage. UV projection samples at the texture coordinates;
// Tri-Planar projection samples the three axis planes of the world position (z-y, x-z, x-y, the
// picture upright on each), weighted by the world normal (sharpened by uFillBlendSharpness) and
// scaled by uFillScale. Values are the
// channel map's stored values; a target that stores linear values takes colour values decoded.
#include "layerblend.h"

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
uniform int uFillTriplanar;
uniform float2 uFillScale;
uniform float uFillBlendSharpness;

float3 fillRgbToHsv(float3 c) {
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

float3 fillHsvToRgb(float3 hsv) {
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

float4 fillSample(float2 p_uv, float3 p_position, float3 p_normal)
{
  // The pass's coordinates are the map's (v = 0 on the first row), and a picture's texture keeps
  // its bottom row there, as an input map's does: the picture stands upright on the mesh.
  if (uFillTriplanar == 0) return texture2D(tFillTexture, p_uv);
  float3 facing = normalize(p_normal + float3(0.0, 0.0, 1e-6));
  float3 n = abs(facing);
  float3 w = pow(n, float3(uFillBlendSharpness, uFillBlendSharpness, uFillBlendSharpness));
  w /= max(w.x + w.y + w.z, 1e-6);
  // Each plane keeps the picture upright (up along y, or away along -z on the y plane) and reads
  // it from the side it faces, so opposite faces are not mirrored.
  float2 side = float2(facing.x < 0.0 ? 1.0 : -1.0, facing.z < 0.0 ? -1.0 : 1.0);
  float4 x = texture2D(tFillTexture, float2(p_position.z * side.x, p_position.y) * uFillScale);
  float4 y = texture2D(tFillTexture, float2(p_position.x, -p_position.z) * uFillScale);
  float4 z = texture2D(tFillTexture, float2(p_position.x * side.y, p_position.y) * uFillScale);
  return x * w.x + y * w.y + z * w.z;
}

float3 fillValue(float2 p_uv, float3 p_position, float3 p_normal)
{
  float4 sampled = fillSample(p_uv, p_position, p_normal);
  float3 value = uFillGrayScale != 0 ? sampled.rrr : sampled.rgb;
  // A replaced colour is the goal itself and is not shifted again. A recoloured Normal is its flat
  // colour (textures and materials are not recoloured there): no shift turns the white substitute
  // into a direction.
  if (uReplaceColor != 0 || (uNormalChannel != 0 && uSurfaceUseRecolor != 0)) {
    value = uSurfaceRecolorGoalRGB;
  } else if (uSurfaceUseRecolor != 0) {
    float3 hsv = fillRgbToHsv(value);
    hsv.x += uSurfaceHSVRecolor.x;
    hsv.y = saturate(hsv.y + uSurfaceHSVRecolor.y);
    hsv.z = hsv.z * uSurfaceHSVRecolor.z;
    value = fillHsvToRgb(hsv);
  }
  // A contrast of 0 (flat values) leaves the value as it is.
  if (uSurfaceContrast > 0.0) value = 0.5 + (value - 0.5) * uSurfaceContrast;
  if (uInvert != 0) value = 1.0 - value;
  if (uNormalChannel != 0 && uSurfaceLeftHandedNormals > 0.5) value.g = 1.0 - value.g;
  value = saturate(value);
#if defined(LAYER_OUTPUT_PERCEPTUAL) && defined(LAYER_OUTPUT_LINEAR)
  value = layerSrgbToLinear(value);
#endif
  return value;
}

#ifdef LAYER_COMPUTE
COMPUTE(8, 8, 1)
{
  int2 texel;
  if (!layerComputeTexel(GROUP_ID, GROUP_THREAD_ID, texel)) return;
  float2 uv = (float2(texel) + 0.5) / uOutputSize;
  float3 position = float3(uv.x, 1.0 - uv.y, 0.0);
  imageStore(oLayerTarget, texel, layerComposite(float4(fillValue(uv, position, float3(0.0, 0.0, 1.0)), 1.0), texel));
}
#else
BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  INPUT1(float3, inWorldPosition)
  INPUT2(float3, inWorldNormal)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 texel = int2(IN_POSITION.xy);
  float4 value = layerComposite(float4(fillValue(inTexCoord, inWorldPosition, inWorldNormal), 1.0), texel);
#ifdef RASTER_IN_PLACE
  imageStore(oLayerTarget, texel, value);
  OUT_COLOR0 = float4(1.0, 1.0, 1.0, 1.0);
#else
  OUT_COLOR0 = value;
#endif
}
#endif
