// Subsurface scattering in the raster passes: scatter colour and depth (millimetres, with the
// millimetres per scene unit), translucency and the fuzz layer.
#ifndef MAT_TRANSMISSIVITY_SUBSURFACE_RASTER
#define MAT_TRANSMISSIVITY_SUBSURFACE_RASTER
#include "../matcommon.h"

uniform float4 uScatterFuzz;
MAT_MAP(tScatterFuzzMap);
uniform int uScatterFuzzMapGrayscale;
MAT_MAP(tScatterMap);
uniform int uScatterMapGrayscale;
MAT_MAP(tFuzzMap);
uniform float4 uScatterColor;
uniform float uScatterDepth;
uniform float4 uTranslucencyColor;
uniform float uTranslucencyDepth;
uniform float uTranslucencyScatter;
uniform float uMillimeterScale;
uniform float uNearPlane;

float3 SubsurfaceScatterColor(MaterialState s)
{
  float3 texel = MAT_MAP2D(tScatterMap, s.texCoord).rgb;
  if (uScatterMapGrayscale != 0) texel = texel.rrr;
  return texel * uScatterColor.rgb;
}

// The fuzz layer's colour (its strength times its map), masked by the gloss when asked.
float3 SubsurfaceFuzz(MaterialState s)
{
  float3 texel = MAT_MAP2D(tScatterFuzzMap, s.texCoord).rgb;
  if (uScatterFuzzMapGrayscale != 0) texel = texel.rrr;
  float mask = uScatterFuzz.w > 0.5 ? 1.0 - s.gloss : 1.0;
  return texel * uScatterFuzz.rgb * mask;
}

// Light from behind that crosses the surface: weaker the thicker it is against the
// translucency depth (thickness here: the distance to the near plane as a stand-in scale).
float3 SubsurfaceTranslucency(MaterialState s, float3 p_light)
{
  float depthUnits = max(uTranslucencyDepth / max(uMillimeterScale, 1e-6), 1e-6);
  float through = saturate(dot(-s.normal, p_light) + uTranslucencyScatter);
  return uTranslucencyColor.rgb * (uTranslucencyColor.w * through * exp(-uNearPlane / depthUnits) * 0.25);
}
#endif
