// The adjustments' value spaces. A pass holds colour channels (LAYER_OUTPUT_PERCEPTUAL)
// sRGB-encoded unless its input is stored linear (LAYER_INPUT_LINEAR), other channels as
// stored. The adjustments work on the channel map's stored values: sRGB-encoded where the
// channel is stored as 8-bit sRGB (uSRGBInput), linear for the other colour storages, plain for
// the rest.
uniform int uSRGBInput;

// Pass values of a colour channel to linear and back (other channels unchanged).
float3 effectPassToLinear(float3 c)
{
#if defined(LAYER_OUTPUT_PERCEPTUAL) && !defined(LAYER_INPUT_LINEAR)
  return layerSrgbToLinear(c);
#else
  return c;
#endif
}

float3 effectLinearToPass(float3 c)
{
#if defined(LAYER_OUTPUT_PERCEPTUAL) && !defined(LAYER_INPUT_LINEAR)
  return layerLinearToSrgb(c);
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
