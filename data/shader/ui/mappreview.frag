// Map preview on meshes, over a checkerboard of 8-texel squares (the 16-texel checker image
// repeated across the map's texels):
//   uChannelCount 1   the map's first channel as grey
//   uChannelCount 2   the first two channels as red and green
//   uChannelCount 4   with the mask (1, 0, 0, 0) the whole map, its alpha over the checkerboard;
//                     with another mask the masked channel as opaque grey
// uLinearPreviewGamma shows the texels as stored data: the values are decoded from sRGB here so
// that the frame's display encoding gives them back unchanged.
uniform float4 uChannelMask;
uniform int uChannelCount;
uniform float2 uMapSize;
uniform float uLinearPreviewGamma;
USE_TEXTURE2D(tMap);
USE_TEXTURE2D(tBackground);

float3 srgbToLinear(float3 p_value)
{
  float3 low = p_value / 12.92;
  float3 high = pow(max((p_value + 0.055) / 1.055, float3(0.0, 0.0, 0.0)), float3(2.4, 2.4, 2.4));
  return lerp(low, high, step(float3(0.04045, 0.04045, 0.04045), p_value));
}

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float4 texel = texture2D(tMap, inTexCoord);
  float3 checker = texture2D(tBackground, inTexCoord * uMapSize / 16.0).rgb;
  float3 color;
  if (uChannelCount == 1) {
    color = float3(texel.r, texel.r, texel.r);
  } else if (uChannelCount == 2) {
    color = float3(texel.r, texel.g, 0.0);
  } else if (uChannelMask.x > 0.5 && uChannelMask.y + uChannelMask.z + uChannelMask.w < 0.5) {
    color = lerp(checker, texel.rgb, texel.a);
  } else {
    float value = dot(texel, uChannelMask);
    color = float3(value, value, value);
  }
  if (uLinearPreviewGamma > 0.5) color = srgbToLinear(saturate(color));
  OUT_COLOR0 = float4(color, 1.0);
}
