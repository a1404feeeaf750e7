// The curvature passes' shading: the high-poly normal at the hit (world space) as 0.5 + 0.5 n,
// with full coverage; the curvature resolve compares these over its kernel after the bake.
#define BAKE_TARGETS 1
#include "bakeCommon.h"

void bakeShade(BakeHit p_hit, out float4 r_results[3])
{
  r_results[0] = float4(p_hit.sourceNormal * 0.5 + 0.5, 1.0);
  r_results[1] = float4(0.0, 0.0, 0.0, 0.0);
  r_results[2] = float4(0.0, 0.0, 0.0, 0.0);
}
