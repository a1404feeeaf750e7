// Tone map of the post pass: the Hejl and Burgess-Dawson filmic fit. Its curve includes the
// display encoding, so the result is decoded from sRGB to stay linear like the other steps.
#include "postcommon.h"
#define POST_TONE_MAP
float3 postToneMap(float3 c)
{
  // Above 1e18 the squares would overflow to infinity over infinity; the curve is 1 there.
  float3 x = clamp(c - 0.004, float3(0.0, 0.0, 0.0), float3(1e18, 1e18, 1e18));
  float3 encoded = (x * (6.2 * x + 0.5)) / (x * (6.2 * x + 1.7) + 0.06);
  return postSRGBToLinear(encoded);
}
