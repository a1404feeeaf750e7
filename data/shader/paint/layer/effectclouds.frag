// The clouds effect: four steps at halving scales (uScale), each blending its octave into the
// field the step before left. The first step (reading the white texture) takes its octave as
// it stands; a later step keeps the previous field and blends its own octave in by a weight
// that granularity moves from one half (soft, coarse clouds) to half the step's grain minimum
// (uGrainMin; more of the fine steps survives). The final step (uFinalPass) colours the field:
// about 0.5 scaled by uLayerMultiplier x uContrast, inverted by uInvertEffect, through the
// channel's gradient. In UV projection with uWrapPerlinUVs the lattice repeats across the
// texture's edges. See noisepass.h for the field's storage and the cache: the cache holds the
// field after all four steps, so a cached render only colours it.
#include "noisepass.h"

uniform float uContrast;
uniform float uLayerMultiplier;
uniform float uScale;
uniform float uGranularity;
uniform float2 uPerlinUVWrap;
uniform int uWrapPerlinUVs;
uniform float uWarpAmplitude;
uniform float uWarpFrequency;
uniform float uWarpScale;
uniform int uRandomSeedValue;
uniform float uGrainMin;

float cloudsField(float2 p_uv, float3 p_position, int2 p_texel)
{
  uint seed = uint(uRandomSeedValue) ^ (uint(int(log2(max(uScale, 1.0)) * 4.0)) * 0x9e3779b9u);
  float octave = noiseOctave(p_uv, p_position, uScale, uPerlinUVWrap, uWrapPerlinUVs != 0, uWarpAmplitude,
                             uWarpFrequency * 0.1, uWarpScale, seed, 0);
  float previous = noisePassPrevious(p_texel);
  if (previous >= 1.0) return octave;
  float weight = lerp(0.5, 0.5 * uGrainMin, saturate(uGranularity));
  return lerp(previous, octave, weight);
}

float4 cloudsValue(float2 p_uv, float3 p_position, int2 p_texel, out bool r_composite)
{
  r_composite = false;
#ifdef CACHE_READ
  r_composite = true;
  return noisePassColor(noisePassPrevious(p_texel), uLayerMultiplier * uContrast);
#else
  float field = min(cloudsField(p_uv, p_position, p_texel), 0.998);
#ifndef CACHE_WRITE
  if (uFinalPass != 0) {
    r_composite = true;
    return noisePassColor(field, uLayerMultiplier * uContrast);
  }
#endif
  return noisePassStore(field);
#endif
}

#ifdef LAYER_COMPUTE
COMPUTE(8, 8, 1)
{
  int2 texel;
  if (!layerComputeTexel(GROUP_ID, GROUP_THREAD_ID, texel)) return;
  float2 uv = (float2(texel) + 0.5) / uOutputSize;
  uv.y = 1.0 - uv.y;
  bool composite;
  float4 value = cloudsValue(uv, float3(uv, 0.0), texel, composite);
  if (composite) value = layerComposite(value, texel);
  imageStore(oLayerTarget, texel, value);
}
#else
BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  INPUT1(float3, inWorldPosition)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 texel = int2(IN_POSITION.xy);
  float2 uv = float2(inTexCoord.x, 1.0 - inTexCoord.y);
  bool composite;
  float4 value = cloudsValue(uv, inWorldPosition, texel, composite);
  if (composite) value = layerComposite(value, texel);
#ifdef RASTER_IN_PLACE
  imageStore(oLayerTarget, texel, value);
  OUT_COLOR0 = float4(1.0, 1.0, 1.0, 1.0);
#else
  OUT_COLOR0 = value;
#endif
}
#endif
