// Subsurface scattering in the traced passes (both classes): the mean free path per colour channel in scene
// units (uScatterDepth xyz) and the weight of the scattered light (w), with the fuzz layer.
#ifndef MAT_TRANSMISSIVITY_SUBSURFACE_TRACE
#define MAT_TRANSMISSIVITY_SUBSURFACE_TRACE
#include "../matcommon.h"

uniform float4 uScatterDepth;
uniform float4 uScatterFuzz;
MAT_MAP(tScatterFuzzMap);
uniform int uScatterFuzzMapGrayscale;
MAT_MAP(tScatterMap);
uniform int uScatterMapGrayscale;

float3 SubsurfaceTraceColor(MaterialState s)
{
  float3 texel = MAT_MAP2D(tScatterMap, s.texCoord).rgb;
  if (uScatterMapGrayscale != 0) texel = texel.rrr;
  return texel;
}

float3 SubsurfaceTraceFuzz(MaterialState s, float3 p_view)
{
  float3 texel = MAT_MAP2D(tScatterFuzzMap, s.texCoord).rgb;
  if (uScatterFuzzMapGrayscale != 0) texel = texel.rrr;
  float mask = uScatterFuzz.w > 0.5 ? 1.0 - s.gloss : 1.0;
  return texel * uScatterFuzz.rgb * (mask * 0.25 * pow(1.0 - saturate(dot(s.normal, p_view)), 4.0));
}
#endif
