// The adjustments' value spaces. A pass holds colour channels (LAYER_OUTPUT_PERCEPTUAL) as
// linear values where its input holds linear light (LAYER_INPUT_LINEAR: the texture unit decodes
// its sRGB, or the map is stored linear) and sRGB-encoded where its input holds the encoding in a
// format without an sRGB variant (uInputEmulatedSRGB).
//
// The adjustments (invert, hue/saturation, levels, curves) work on the values the layers blend
// in: the sRGB encoding of a map stored sRGB, whatever its depth or component count ("RGB 8-bit
// (sRGB)", "RGB 16-bit (sRGB)" and the grayscale sRGB formats alike), and the stored values of a
// map stored linear. The variant ADJUST_ENCODE serves a pass that holds linear values of a map
// stored sRGB (its 8-bit texture decoded by the texture unit, or a 16-bit buffer holding the
// decoding): those are encoded before the adjustment and decoded after it. (A variant rather
// than a uniform: the software driver runs both sides of every branch.)
uniform int uSRGBInput;
uniform float uInputEmulatedSRGB;

// Pass values of a colour channel to linear and back (other channels unchanged).
float3 effectPassToLinear(float3 c)
{
#if defined(LAYER_OUTPUT_PERCEPTUAL) && !defined(LAYER_INPUT_LINEAR)
  return uInputEmulatedSRGB > 0.5 ? layerSrgbToLinear(c) : c;
#else
  return c;
#endif
}

float3 effectLinearToPass(float3 c)
{
#if defined(LAYER_OUTPUT_PERCEPTUAL) && !defined(LAYER_INPUT_LINEAR)
  return uInputEmulatedSRGB > 0.5 ? layerLinearToSrgb(c) : c;
#else
  return c;
#endif
}

// Pass values to the values the adjustments work on, and back.
float3 effectPassToAdjusted(float3 c)
{
#ifdef ADJUST_ENCODE
  return layerLinearToSrgb(c);
#else
  return c;
#endif
}

float3 effectAdjustedToPass(float3 c)
{
#ifdef ADJUST_ENCODE
  return layerSrgbToLinear(c);
#else
  return c;
#endif
}
