// The adjustments' value spaces. A pass holds colour channels (LAYER_OUTPUT_PERCEPTUAL) as
// linear values where the texture unit decodes its sRGB input (LAYER_INPUT_LINEAR), sRGB-encoded
// where its input holds the encoding in a format without an sRGB variant (uInputEmulatedSRGB),
// and as stored otherwise (the linear storages); other channels as stored. The adjustments work
// on the channel map's stored values: sRGB-encoded where the channel is stored as 8-bit sRGB
// (uSRGBInput), linear for the other colour storages, plain for the rest.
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

float3 effectPassToStored(float3 c)
{
#ifdef LAYER_OUTPUT_PERCEPTUAL
  float3 lin = effectPassToLinear(c);
  return uSRGBInput != 0 ? layerLinearToSrgb(lin) : lin;
#else
  return c;
#endif
}

float3 effectStoredToPass(float3 c)
{
#ifdef LAYER_OUTPUT_PERCEPTUAL
  return effectLinearToPass(uSRGBInput != 0 ? layerSrgbToLinear(c) : c);
#else
  return c;
#endif
}
