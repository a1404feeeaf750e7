// The occlusion generator: the project's ambient occlusion map through the input-map adjustments and the
// channel gradient.
uniform float uIntensityAO;
uniform float uInvertAO;
uniform float uContrastAO;
uniform float uContrastCenterAO;
uniform float uBlurOrSharpAO;
uniform float uSharpnessAO;
#define GEN_INTENSITY uIntensityAO
#define GEN_INVERT uInvertAO
#define GEN_CONTRAST uContrastAO
#define GEN_CENTER uContrastCenterAO
#define GEN_BLUR_OR_SHARP uBlurOrSharpAO
#define GEN_SHARPNESS uSharpnessAO
#include "generatorbase.h"
