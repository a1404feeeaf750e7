// The occlusion map from the traced visibility (0 fully occluded, 1 open), grey with uDither
// 8-bit steps of dither; alpha 1.
#include "bakeCommon.h"

uniform float uDither;

float4 bakeResolve(BakeResolveInput p_input)
{
  float v = saturate(p_input.result.x);
  if (uDither > 0.0) v = saturate(v + (bakeDitherNoise(p_input.texel, 7u) - 0.5) * (uDither / 255.0));
  return float4(v, v, v, 1.0);
}
