// The cage estimate's shading: the rays leave the destination surface outwards (from the
// offset range's minimum) and meet the destination itself where it folds back. The distance d
// from the surface to that hit becomes d / maximum offset, clamped to 0..1, in every channel;
// texels whose ray meets nothing keep the cleared white (the whole range).
#define BAKE_TARGETS 1
#include "bakeCommon.h"

uniform float2 uOffsetRange;

void bakeShade(BakeHit p_hit, out float4 r_results[3])
{
  float d = p_hit.distance + max(uOffsetRange.x, 0.0);
  float value = saturate(d / max(uOffsetRange.y, 1e-20));
  r_results[0] = float4(value, value, value, 1.0);
  r_results[1] = float4(0.0, 0.0, 0.0, 0.0);
  r_results[2] = float4(0.0, 0.0, 0.0, 0.0);
}
