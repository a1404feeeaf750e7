// The direction generator: how much the surface faces uDirection, 0.5 + 0.5 (n . d) with n the
// normal decoded from the map (the object-space map, or the tangent-space map read about the
// surface's own Z when there is no object-space one), through the input-map adjustments and the
// channel gradient.
uniform float uIntensityDIR;
uniform float uInvertDIR;
uniform float uContrastDIR;
uniform float uContrastCenterDIR;
uniform float uBlurOrSharpDIR;
uniform float uSharpnessDIR;
uniform float4 uDirection;
uniform int uObjectSpaceNormals;

float directionFacing(float4 p_texel, int2 p_at)
{
  float3 n = p_texel.xyz * 2.0 - 1.0;
  float len = length(n);
  n = len > 1e-6 ? n / len : float3(0.0, 0.0, 1.0);
  return 0.5 + 0.5 * dot(n, uDirection.xyz);
}

#define GEN_MAP_VALUE(value, texel) directionFacing(value, texel)
#define GEN_INTENSITY uIntensityDIR
#define GEN_INVERT uInvertDIR
#define GEN_CONTRAST uContrastDIR
#define GEN_CENTER uContrastCenterDIR
#define GEN_BLUR_OR_SHARP uBlurOrSharpDIR
#define GEN_SHARPNESS uSharpnessDIR
#include "generatorbase.h"
