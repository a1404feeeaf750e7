// The alpha mask pass's shading: white where the texel's ray found a high-poly surface (the
// prepass drew black over the destination's UV area before).
#define BAKE_TARGETS 1
#include "bakeCommon.h"

void bakeShade(BakeHit p_hit, out float4 r_results[3])
{
  r_results[0] = float4(1.0, 1.0, 1.0, 1.0);
  r_results[1] = float4(0.0, 0.0, 0.0, 0.0);
  r_results[2] = float4(0.0, 0.0, 0.0, 0.0);
}
