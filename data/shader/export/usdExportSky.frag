// The sky as a latitude-longitude panorama: u = azimuth / 2 pi + 0.5 with azimuth =
// atan2(z, x), v = elevation / pi + 0.5, the same layout the panorama import reads. A
// panorama source (NO_CUBE) is resampled as it stands. Brightness, contrast about the bias and
// saturation are applied as the sky's display does.
uniform float uBrightness;
uniform float uContrast;
uniform float uBias;
uniform float uSaturation;
#ifdef NO_CUBE
// Half a source texel: the poles are not blended with the opposite edge of the panorama.
uniform float2 uHalfTexel;
USE_TEXTURE2D(tTexture);
#else
USE_TEXTURECUBE(tTexture);
#endif

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
#ifdef NO_CUBE
  float2 uv = float2(inTexCoord.x, clamp(inTexCoord.y, uHalfTexel.y, 1.0 - uHalfTexel.y));
  float3 color = texture2DLod(tTexture, uv, 0.0).rgb;
#else
  float azimuth = (inTexCoord.x - 0.5) * 6.28318531;
  float elevation = (inTexCoord.y - 0.5) * 3.14159265;
  float3 direction = float3(cos(elevation) * cos(azimuth), sin(elevation), cos(elevation) * sin(azimuth));
  float3 color = textureCubeLod(tTexture, direction, 0.0).rgb;
#endif
  color *= uBrightness;
  color = (color - uBias) * uContrast + uBias;
  float grey = dot(color, float3(0.2126, 0.7152, 0.0722));
  color = lerp(float3(grey, grey, grey), color, uSaturation);
  OUT_COLOR0 = float4(color, 1.0);
}
