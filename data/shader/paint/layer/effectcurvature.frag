// The curvature generator: the project's curvature map (0.5 flat, above convex, below concave)
// unpacked by uCurveClamp (offset, scale), split into edges and cavities, each raised by its
// thickness and scaled by its intensity, then the input-map adjustments and the channel
// gradient. At the defaults (intensities 1, thicknesses 0) the value is the unpacked map.
uniform float uIntensityCURVE;
uniform float uInvertCURVE;
uniform float uContrastCURVE;
uniform float uContrastCenterCURVE;
uniform float uBlurOrSharpCURVE;
uniform float uSharpnessCURVE;
uniform float uEdgeIntensity;
uniform float uEdgeThickness;
uniform float uCavityIntensity;
uniform float uCavityThickness;
uniform float2 uCurveClamp;

float curvatureShape(float p_value)
{
  float c = saturate((p_value - uCurveClamp.x) * uCurveClamp.y);
  float edge = saturate((c - 0.5) * 2.0);
  float cavity = saturate((0.5 - c) * 2.0);
  // A thickness above 0 widens the band (a smaller power), below 0 narrows it.
  edge = saturate(pow(edge, exp2(-clamp(uEdgeThickness, -2.0, 2.0))) * max(uEdgeIntensity, 0.0));
  cavity = saturate(pow(cavity, exp2(-clamp(uCavityThickness, -2.0, 2.0))) * max(uCavityIntensity, 0.0));
  return 0.5 + 0.5 * edge - 0.5 * cavity;
}

#define GEN_INTENSITY uIntensityCURVE
#define GEN_INVERT uInvertCURVE
#define GEN_CONTRAST uContrastCURVE
#define GEN_CENTER uContrastCenterCURVE
#define GEN_BLUR_OR_SHARP uBlurOrSharpCURVE
#define GEN_SHARPNESS uSharpnessCURVE
#define GEN_SHAPE(v) curvatureShape(v)
#include "generatorbase.h"
