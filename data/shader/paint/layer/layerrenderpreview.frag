// Shows a buffer, texture or colour in display values (four 8-bit channels, no sRGB): one- and
// two-channel values as grey (two-channel with their alpha), linear storage encoded to sRGB
// unless USE_LINEAR_PREVIEW_GAMMA, left-handed normals turned right-handed.
#include "layerconvert.h"

uniform float uInputLinear;
#ifdef USE_SOLID_COLOR
uniform float4 uColor;
#else
USE_TEXTURE2D_NOSAMPLER(tTexture);
#endif

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
#ifdef USE_SOLID_COLOR
  float4 value = uColor;
#else
  uint w, h, mips;
  tTexture.GetDimensions(0, w, h, mips);
  float4 value = tTexture.Load(convertTexelOf(w, h, IN_POSITION.xy));
#endif
  value = convertExpand(value);
#ifndef USE_LINEAR_PREVIEW_GAMMA
  if (uInputLinear > 0.5 || uInputEmulatedSRGB > 0.5) value.xyz = convertLinearToSrgb(value.xyz);
#endif
  OUT_COLOR0 = saturate(value);
}
