// A library sky preview: the sky as a latitude-longitude panorama (u = azimuth / 2 pi + 0.5,
// v = elevation / pi + 0.5), with the preview's brightness, contrast about the bias and
// saturation. A 2D panorama source (NO_CUBE) is resampled as it stands. The target is an sRGB
// view, so the colour is written linear and opaque.
uniform float uBrightness;
uniform float uContrast;
uniform float uBias;
uniform float uSaturation;
#ifdef NO_CUBE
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
  float3 color = texture2DLod(tTexture, inTexCoord, 0.0).rgb;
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
  OUT_COLOR0 = float4(max(color, float3(0.0, 0.0, 0.0)), 1.0);
}
