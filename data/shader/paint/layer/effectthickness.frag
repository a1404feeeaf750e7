// The thickness generator: the project's thickness map through the input-map adjustments and the
// channel gradient.
uniform float uIntensityTHICC;
uniform float uInvertTHICC;
uniform float uContrastTHICC;
uniform float uContrastCenterTHICC;
uniform float uBlurOrSharpTHICC;
uniform float uSharpnessTHICC;
#define GEN_INTENSITY uIntensityTHICC
#define GEN_INVERT uInvertTHICC
#define GEN_CONTRAST uContrastTHICC
#define GEN_CENTER uContrastCenterTHICC
#define GEN_BLUR_OR_SHARP uBlurOrSharpTHICC
#define GEN_SHARPNESS uSharpnessTHICC
#include "generatorbase.h"
