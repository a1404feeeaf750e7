// The thickness pass's intersection step: each hit texel's hemisphere starts just inside the
// source surface (uHemisphereOffset below it) and opens inwards, around the reversed source
// normal, so the trace measures how far the rays run through the mesh. The map is written by
// the resolve step (bakeThicknessResolve).
#define BAKE_TARGETS 1
#define BAKE_HEMISPHERE_RAYS 1
#include "bakeCommon.h"

uniform float uHemisphereOffset;

void bakeHemisphereRay(BakeHit p_hit, out float3 r_origin, out float3 r_axis)
{
  r_axis = -p_hit.sourceNormal;
  r_origin = p_hit.position + r_axis * uHemisphereOffset;
}

void bakeShade(BakeHit p_hit, out float4 r_results[3])
{
  r_results[0] = float4(0.0, 0.0, 0.0, 0.0);
  r_results[1] = float4(0.0, 0.0, 0.0, 0.0);
  r_results[2] = float4(0.0, 0.0, 0.0, 0.0);
}
