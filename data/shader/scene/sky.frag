// Sharp sky: the sky texture along the view ray, scaled by the brightness.
uniform float uSkyBrightness;
USE_TEXTURECUBE(tSkyTexture);

BEGIN_PARAMS
  INPUT0(float3, inDirection)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float3 color = textureCubeLod(tSkyTexture, normalize(inDirection), 0.0).rgb * uSkyBrightness;
  OUT_COLOR0 = float4(color, 1.0);
}
