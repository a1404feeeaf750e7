// One direction of the bloom blur, centred on the pixel: Gaussian weights (sigma a sixth of the
// span) over offsets t x uSampleSize for t from -0.5 to 0.5, normalised to 1. uSamples taps are
// asked for at t = i x uSampleScaleBias.x + uSampleScaleBias.y; at most BLOOM_SAMPLES are taken,
// spread over the same span (linear filtering covers the gaps of a wide blur). Non-finite
// texels count as 0: a sum that is not finite is taken again from sanitised texels.
#include "postcommon.h"
#ifndef BLOOM_SAMPLES
#define BLOOM_SAMPLES 64
#endif
uniform float2 uSampleSize;
uniform int uSamples;
uniform float2 uSampleScaleBias;
USE_TEXTURE2D(tInput);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int taps = min(uSamples, BLOOM_SAMPLES);
  float step = uSampleScaleBias.x * float(uSamples - 1) / float(taps - 1);
  float3 sum = float3(0.0, 0.0, 0.0);
  float total = 0.0;
  HINT_LOOP
  for (int i = 0; i < taps; ++i) {
    float t = float(i) * step + uSampleScaleBias.y;
    float weight = exp(-18.0 * t * t);
    sum += texture2DLod(tInput, inTexCoord + t * uSampleSize, 0.0).rgb * weight;
    total += weight;
  }
  if (any(isnan(sum)) || any(isinf(sum))) {
    sum = float3(0.0, 0.0, 0.0);
    HINT_LOOP
    for (int k = 0; k < taps; ++k) {
      float t = float(k) * step + uSampleScaleBias.y;
      sum += postSampleFinite(tInput, inTexCoord + t * uSampleSize).rgb * exp(-18.0 * t * t);
    }
  }
  OUT_COLOR0 = float4(max(sum / total, float3(0.0, 0.0, 0.0)), 1.0);
}
