// Keeps a shading normal from facing away from the viewer by more than the adjust factor lets
// it (uNormalAdjust 1: unchanged; uNormalStrict: flip normals that face away).
#ifndef MAT_NORMAL_ADJUST_H
#define MAT_NORMAL_ADJUST_H
#include "../matcommon.h"

uniform float uNormalAdjust;
uniform int uNormalStrict;

float3 normalAdjust(float3 p_normal, float3 p_position)
{
  float3 view = normalize(uLightSpaceCameraPosition.xyz - p_position * uLightSpaceCameraPosition.w);
  float facing = dot(p_normal, view);
  if (uNormalStrict != 0 && facing < 0.0) return -p_normal;
  return normalize(lerp(p_normal, p_normal - view * min(facing, 0.0), saturate(uNormalAdjust)));
}
#endif
