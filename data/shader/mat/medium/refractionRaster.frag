// The refractive medium in the raster passes: the depth at which light keeps the tint (a map
// times uMediumDepth, scene units; 0: the tint applies at once) and the scattered share.
#ifndef MAT_MEDIUM_REFRACTION_RASTER
#define MAT_MEDIUM_REFRACTION_RASTER
#include "../matcommon.h"

MAT_MAP(tMediumDepth);
uniform int uMediumDepthMapGrayscale;
uniform float uMediumDepth;
uniform float4 uMediumScatter;
MAT_MAP(tMediumScatter);
uniform int uMediumScatterMapGrayscale;

// What a path of p_distance through the medium keeps of the light: the tint once per depth.
float3 MediumTransmittance(MaterialState s, float3 p_tint, float p_distance)
{
  float4 texel = MAT_MAP2D(tMediumDepth, s.texCoord);
  float depth = uMediumDepth * (uMediumDepthMapGrayscale != 0 ? texel.r : dot(texel.rgb, float3(0.3333, 0.3333, 0.3333)));
  if (depth <= 0.0) return p_tint;
  return pow(max(p_tint, float3(1e-4, 1e-4, 1e-4)), float3(1.0, 1.0, 1.0) * (p_distance / depth));
}

float3 MediumScatterAmount(MaterialState s)
{
  float3 texel = MAT_MAP2D(tMediumScatter, s.texCoord).rgb;
  if (uMediumScatterMapGrayscale != 0) texel = texel.rrr;
  return saturate(texel * uMediumScatter.rgb);
}
#endif
