// The height generator: the project's height map through the input-map adjustments and the
// channel gradient.
uniform float uIntensityHEIGHT;
uniform float uInvertHEIGHT;
uniform float uContrastHEIGHT;
uniform float uContrastCenterHEIGHT;
uniform float uBlurOrSharpHEIGHT;
uniform float uSharpnessHEIGHT;
#define GEN_INTENSITY uIntensityHEIGHT
#define GEN_INVERT uInvertHEIGHT
#define GEN_CONTRAST uContrastHEIGHT
#define GEN_CENTER uContrastCenterHEIGHT
#define GEN_BLUR_OR_SHARP uBlurOrSharpHEIGHT
#define GEN_SHARPNESS uSharpnessHEIGHT
#include "generatorbase.h"
