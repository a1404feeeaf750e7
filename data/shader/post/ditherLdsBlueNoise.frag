// Dither of the post pass: blue noise added in the display encoding, so that an 8-bit target
// shows no bands. "uDitherLdsParams" = (frame counter, amplitude per channel); the noise tile
// moves by an R2-sequence step each frame.
#include "postcommon.h"
#define POST_DITHER
uniform float4 uDitherLdsParams;
USE_TEXTURE2D_NOSAMPLER(tDitherLdsBlueNoise);

float3 postDither(float3 c, float2 pixel)
{
  uint width, height, levels;
  imageSize2D(tDitherLdsBlueNoise, width, height, levels);
  float frame = uDitherLdsParams.x;
  float2 shift = frac(frame * float2(0.7548776662, 0.5698402910)) * float2(width, height);
  uint2 texel = (uint2(pixel) + uint2(shift)) % uint2(width, height);
  float3 noise = imageLoad(tDitherLdsBlueNoise, int2(texel)).rgb - 0.5;
  float3 encoded = postLinearToSRGB(c) + noise * uDitherLdsParams.yzw;
  return postSRGBToLinear(encoded);
}
