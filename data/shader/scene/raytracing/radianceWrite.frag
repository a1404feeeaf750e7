// Writes the traced radiance into the current target, times uRadianceSampleWeight: colour from
// radiance channel uRadianceChannels.x, alpha from channel uRadianceChannels.y. The radiance is
// a texture array (RT_RADIANCE_TEXTURE, one layer per channel) or a buffer of half-float RGBA
// texels, channel c of pixel (x, y) at element c * uRadianceStride.x + y * uRadianceStride.y + x.
// With RT_SANITIZE_RADIANCE values that are not finite are written as 0 and negatives as 0, so
// that one bad path cannot spoil an accumulation.
#ifdef RT_RADIANCE_TEXTURE
USE_TEXTURE2DARRAY_NOSAMPLER(tRadiance);
#else
USE_STRUCTUREDBUFFER(uint2, bRadiance);
uniform int2 uRadianceStride;
#endif
uniform int2 uRadianceChannels;
uniform float uRadianceSampleWeight;

float4 loadRadiance(int2 p_pixel, int p_channel)
{
#ifdef RT_RADIANCE_TEXTURE
  return imageLoadArray(tRadiance, p_pixel, p_channel);
#else
  uint2 packed = bRadiance[uint(p_channel * uRadianceStride.x + p_pixel.y * uRadianceStride.y + p_pixel.x)];
  return float4(f16tof32(packed.x), f16tof32(packed.x >> 16u), f16tof32(packed.y), f16tof32(packed.y >> 16u));
#endif
}

float radianceSanitize(float p_value)
{
  return (isnan(p_value) || isinf(p_value)) ? 0.0 : max(p_value, 0.0);
}

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 pixel = int2(IN_POSITION.xy);
  float4 value = float4(loadRadiance(pixel, uRadianceChannels.x).rgb, loadRadiance(pixel, uRadianceChannels.y).a);
#ifdef RT_SANITIZE_RADIANCE
  value = float4(radianceSanitize(value.x), radianceSanitize(value.y), radianceSanitize(value.z),
                 radianceSanitize(value.w));
#endif
  OUT_COLOR0 = value * uRadianceSampleWeight;
}
