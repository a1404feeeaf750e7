// The bent-normal passes' intersection step: as the occlusion pass's, with the hemisphere
// around the source normal bent by the source material's normal map, so its detail bends the
// result. The map is written by the resolve step (bakeBentNormalsResolve).
#define BAKE_TARGETS 1
#define BAKE_HEMISPHERE_RAYS 1
#include "bakeSourceNormal.h"

uniform float uHemisphereOffset;

void bakeHemisphereRay(BakeHit p_hit, out float3 r_origin, out float3 r_axis)
{
  r_axis = bakeMappedSourceNormal(p_hit);
  r_origin = p_hit.position + p_hit.sourceNormal * uHemisphereOffset;
}

void bakeShade(BakeHit p_hit, out float4 r_results[3])
{
  r_results[0] = float4(0.5, 0.5, 1.0, 0.0);
  r_results[1] = float4(0.0, 0.0, 0.0, 0.0);
  r_results[2] = float4(0.0, 0.0, 0.0, 0.0);
}
