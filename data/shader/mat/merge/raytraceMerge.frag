// Ray-traced hits (primary, its raster form, secondary): the radiance of a hit from the
// sky and the surface, weighted by the shading intensities and clamped.
#include "../matcommon.h"

uniform int uRTObjectIndex;
uniform int uRTBufferStride;
uniform int uRandomSeed;
uniform int uTraceFlags;
uniform float2 uScreenTexCoordScale;
uniform float2 uShadingIntensity;
uniform float uRadianceClamp;
uniform float uRayOriginBias;
uniform float uSkyBrightness;
uniform float3 uSceneMediumExtinction;

float4 MergeRayTrace(MaterialState s)
{
  s.normal = normalAdjust(s.normal, s.position);
  float3 radiance = s.albedo * uSkyBrightness * uShadingIntensity.x * saturate(s.normal.y * 0.5 + 0.5) + s.emission;
  radiance *= exp(-uSceneMediumExtinction * uRayOriginBias);
  if (uRadianceClamp > 0.0) radiance = min(radiance, float3(uRadianceClamp, uRadianceClamp, uRadianceClamp));
  return float4(radiance, s.alpha);
}
