// Film grain of the post pass: the grain tile at one texel per pixel (256-pixel tiles), moved
// and turned by "uFilmGrainTransform", zero-mean as the difference of two tile positions, scaled
// by "uFilmGrainParams" and by the grain response "tFilmGrainCurves" at the pixel's luma, and
// added in the display encoding.
#include "postcommon.h"
#define POST_FILM_GRAIN
uniform float uFilmGrainParams;
uniform float4x4 uFilmGrainTransform;
USE_TEXTURE2D(tFilmGrainNoise);
USE_TEXTURE2D(tFilmGrainCurves);

float3 postFilmGrain(float3 c, float2 pixel)
{
  float2 uv = mul(uFilmGrainTransform, float4(pixel / 256.0, 0.0, 1.0)).xy;
  float3 noise = texture2DLod(tFilmGrainNoise, uv, 0.0).rgb - texture2DLod(tFilmGrainNoise, uv + 0.5, 0.0).rgb;
  float luma = saturate(postLuma(c));
  float response = texture2DLod(tFilmGrainCurves, float2((luma * 255.0 + 0.5) / 256.0, 0.5), 0.0).g;
  float3 encoded = postLinearToSRGB(c) + noise * (4.0 * uFilmGrainParams * response);
  return postSRGBToLinear(encoded);
}
