// Bilateral filter of the one-frame ray-traced occlusion, one thread per pixel in 8 x 8 groups:
// a spiral of taps (uSpiralTurnsCount turns, varying with the accumulation sample) over a
// radius that follows the average hit distance, each tap weighted by its depth and normal
// agreement with the centre, so that edges stay sharp.
USE_TEXTURE2D(tInput);
USE_TEXTURE2D(tAverageDist);
USE_TEXTURE2D(tDepth);
USE_TEXTURE2D(tNormal);
USE_SAMPLER(sPrepassSampler);
USE_LOADSTORE_TEXTURE2D(float, oOcclusion, 0);
uniform float4 uUnproject;
uniform int uPerspective;
uniform int2 uScreenSize;
uniform float2 uInvScreenSize;
uniform float4 uProjection;
uniform int uSpiralTurnsCount;

#include "../mat/prepass.h"

#define FILTER_TAPS 12

COMPUTE(8, 8, 1)
{
  int2 pixel = int2(DISPATCH_THREAD_ID.xy);
  if (any(pixel >= uScreenSize)) return;
  float2 uv = (float2(pixel) + 0.5) * uInvScreenSize;
  float depth = textureWithSamplerLod(tDepth, sPrepassSampler, uv, 0.0).r;
  float centre = textureWithSamplerLod(tInput, sPrepassSampler, uv, 0.0).r;
  if (depth <= 0.0)
  {
    imageStore(oOcclusion, pixel, float4(1.0, 1.0, 1.0, 1.0));
    return;
  }
  float3 normal = prepassDecodeNormal(textureWithSamplerLod(tNormal, sPrepassSampler, uv, 0.0).xy);
  float hit = textureWithSamplerLod(tAverageDist, sPrepassSampler, uv, 0.0).r;
  // Screen radius of the average hit distance at this depth (perspective projections shrink it).
  float projectedScale = abs(uProjection.x) * float(uScreenSize.x) * 0.5;
  float radius = clamp(hit * projectedScale / (uPerspective != 0 ? depth : 1.0), 2.0, 24.0);
  float sum = centre;
  float weights = 1.0;
  for (int i = 0; i < FILTER_TAPS; ++i)
  {
    float alpha = (float(i) + 0.5) / float(FILTER_TAPS);
    float angle = alpha * (6.2831853 * float(uSpiralTurnsCount));
    float2 offset = float2(cos(angle), sin(angle)) * alpha * radius;
    float2 tapUV = uv + offset * uInvScreenSize;
    float tapDepth = textureWithSamplerLod(tDepth, sPrepassSampler, tapUV, 0.0).r;
    if (tapDepth <= 0.0) continue;
    float3 tapNormal = prepassDecodeNormal(textureWithSamplerLod(tNormal, sPrepassSampler, tapUV, 0.0).xy);
    float w = exp(-abs(tapDepth - depth) / max(0.02 * depth, 1e-4)) * pow(saturate(dot(normal, tapNormal)), 8.0);
    sum += textureWithSamplerLod(tInput, sPrepassSampler, tapUV, 0.0).r * w;
    weights += w;
  }
  float value = sum / weights;
  imageStore(oOcclusion, pixel, float4(value, value, value, 1.0));
}
