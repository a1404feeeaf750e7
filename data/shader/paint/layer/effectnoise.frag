// The Perlin noise effect: passes at doubling scales, each adding its octave to the field the
// previous pass left. The first pass (reading the white texture) starts the field at its own
// octave, pushed from 0.5 by the pass's contrast; each later pass moves the field by its
// contrast x 0.5 x (octave - 0.5). The last pass (uFinalPass) colours the field through the
// contrast uIntensity, inversion and the channel's gradient. In UV projection with
// uWrapPerlinUVs the lattice repeats across the texture's edges (uPerlinUVWrap cells). See
// noisepass.h for the field's storage and the cache.
#include "noisepass.h"

uniform float uIntensity;
uniform float uScale;
uniform int uSampling;
uniform float2 uPerlinUVWrap;
uniform int uWrapPerlinUVs;
uniform float uRandomSeedValue;
uniform float uWarpAmplitude;
uniform float uWarpFrequency;
uniform float uWarpScale;
uniform float uNoiseContrast;
uniform float uLayerMultiplier;

float perlinField(float2 p_uv, float3 p_position, int2 p_texel)
{
  uint seed = noiseSeedBits(uRandomSeedValue) ^ (uint(int(log2(max(uScale, 1.0)) * 4.0)) * 0x9e3779b9u);
  float octave = noiseOctave(p_uv, p_position, uScale, uPerlinUVWrap, uWrapPerlinUVs != 0, uWarpAmplitude,
                             uWarpFrequency, uWarpScale, seed, uSampling);
  float previous = noisePassPrevious(p_texel);
  // The first pass reads white (1): no field yet.
  if (previous >= 1.0)
    return saturate(0.5 + (octave - 0.5) * clamp(uNoiseContrast * 1.25, 0.0, 4.0));
  return saturate(previous + (octave - 0.5) * 0.5 * clamp(uNoiseContrast, 0.0, 4.0));
}

float4 perlinValue(float2 p_uv, float3 p_position, int2 p_texel, out bool r_composite)
{
  r_composite = false;
#ifdef CACHE_READ
  r_composite = true;
  return noisePassColor(noisePassPrevious(p_texel), uIntensity);
#else
  // Kept below 1 so that a later pass never takes the field for the white start.
  float field = min(perlinField(p_uv, p_position, p_texel), 0.998);
#ifndef CACHE_WRITE
  if (uFinalPass != 0) {
    r_composite = true;
    return noisePassColor(field, uIntensity);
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
  float4 value = perlinValue(uv, float3(uv, 0.0), texel, composite);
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
  float4 value = perlinValue(uv, inWorldPosition, texel, composite);
  if (composite) value = layerComposite(value, texel);
#ifdef RASTER_IN_PLACE
  imageStore(oLayerTarget, texel, value);
  OUT_COLOR0 = float4(1.0, 1.0, 1.0, 1.0);
#else
  OUT_COLOR0 = value;
#endif
}
#endif
