// The thickness map from the traced mean distance through the mesh: times uRange (so a
// thickness of the pass's scale times the bake's largest extent is white), clamped to 0..1,
// raised to 1 / uCurve (2.2 with Gamma, 1 linear), with uDither 8-bit steps of dither; alpha 1.
#include "bakeCommon.h"

uniform float uRange;
uniform float uCurve;
uniform float uDither;

float4 bakeResolve(BakeResolveInput p_input)
{
  float v = saturate(p_input.result.x * uRange);
  v = pow(v, 1.0 / max(uCurve, 1e-3));
  if (uDither > 0.0) v = saturate(v + (bakeDitherNoise(p_input.texel, 13u) - 0.5) * (uDither / 255.0));
  return float4(v, v, v, 1.0);
}
