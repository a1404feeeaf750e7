// The occlusion pass's intersection step: each hit texel's hemisphere starts at the source
// surface, lifted along the source normal by uHemisphereOffset, around that normal. The map
// itself is written by the resolve step (bakeAOResolve).
#define BAKE_TARGETS 1
#define BAKE_HEMISPHERE_RAYS 1
#include "bakeCommon.h"

uniform float uHemisphereOffset;

void bakeHemisphereRay(BakeHit p_hit, out float3 r_origin, out float3 r_axis)
{
  r_axis = p_hit.sourceNormal;
  r_origin = p_hit.position + r_axis * uHemisphereOffset;
}

void bakeShade(BakeHit p_hit, out float4 r_results[3])
{
  r_results[0] = float4(1.0, 1.0, 1.0, 0.0);
  r_results[1] = float4(0.0, 0.0, 0.0, 0.0);
  r_results[2] = float4(0.0, 0.0, 0.0, 0.0);
}
