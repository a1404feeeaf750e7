// The body of the cell-noise effects' shaders (Voronoi and cellular). Feature points sit one
// per lattice cell, anywhere in it at uJitter 1 (in a smaller square about its centre below)
// and drifting with uPhase; the distances to the nearest (F1, through a smooth minimum of width
// uSmoothing) and second-nearest (F2) points shape the pattern. CELL_PATTERN_VORONOI runs the
// value from uStartValue - 1 at each feature point to uEndValue - 1 at the border (t = F1 / F2);
// otherwise the pattern is 3 (F2 - F1), bright around the points and dark along the borders.
//
// UV projection puts uScale cells across the texture, repeating across its edges; positional
// projections place them per unit of the surface position in three dimensions. The seed is
// uRandomSeedValue + uCellularSeed (one of them is 0). CACHE_WRITE writes the pattern into red
// and green of the math cache; CACHE_READ reads it from tCache. The colour is the pattern times
// uBrightness, contrasted about 0.5 by uContrast, inverted by uInvertEffect and looked up in the
// channel's gradient (tTextureGradient, reversed by uInvertGradient).
#include "layerblend.h"
#include "mathcache.h"
#include "noisefield.h"

uniform int uInvertEffect;
uniform float uBrightness;
uniform float uContrast;
uniform float uScale;
uniform float uJitter;
uniform float uSmoothing;
uniform float uPhase;
uniform float uStartValue;
uniform float uEndValue;
uniform float uWarpAmplitude;
uniform float uWarpFrequency;
uniform float uWarpScale;
uniform float3 uNoiseWrap;
uniform float2 uPerlinUVWrap;
uniform int uWrapPerlinUVs;
uniform float uRandomSeedValue;
uniform float uCellularSeed;
uniform int uInvertGradient;

#ifdef CACHE_READ
USE_TEXTURE2D_NOSAMPLER(tCache);
#endif
#ifndef CACHE_WRITE
USE_TEXTURE2D_NOSAMPLER(tTextureGradient);
#endif

// The feature point of a lattice cell, in cell units from the cell's corner: uniform over the
// cell at full jitter (so borders do not gather along the lattice), drifting along a direction
// of its own with the phase and wrapping inside the cell.
float3 cellFeature(int3 p_cell, int3 p_period, uint p_seed, bool p_flat)
{
  uint h = noiseHash(uint3(noiseWrapCell(p_cell, p_period)), p_seed);
  uint g = noiseHash(uint3(h, 0x68e31da4u, 0xb5297a4du), p_seed);
  float3 r = float3(float(h & 0x3FFu), float((h >> 10u) & 0x3FFu), float((h >> 20u) & 0x3FFu)) / 1024.0;
  float3 drift = float3(float(g & 0x3FFu), float((g >> 10u) & 0x3FFu), float((g >> 20u) & 0x3FFu)) / 511.5 - 1.0;
  float3 u = frac(r + uPhase * drift);
  float3 offset = (u - 0.5) * clamp(uJitter, 0.0, 1.0);
  if (p_flat) offset.z = 0.0;
  return float3(p_cell) + 0.5 + offset;
}

// F1 (smoothed) and F2 at a position in cell units.
float2 cellDistances(float3 p_position, int3 p_period, uint p_seed, bool p_flat)
{
  float3 baseF = floor(p_position);
  int3 base = int3(baseF);
  float f1 = 8.0, f2 = 8.0;
  float k = max(uSmoothing, 0.0) * 0.25;
  float smoothSum = 0.0;
  // The second-nearest point can lie two cells away: flat patterns search 5 x 5 cells, solid
  // ones 3 x 3 x 3.
  int zRange = p_flat ? 0 : 1;
  int xyRange = p_flat ? 2 : 1;
  for (int z = -zRange; z <= zRange; ++z) {
    for (int y = -xyRange; y <= xyRange; ++y) {
      for (int x = -xyRange; x <= xyRange; ++x) {
        float3 feature = cellFeature(base + int3(x, y, z), p_period, p_seed, p_flat);
        float3 delta = feature - p_position;
        if (p_flat) delta.z = 0.0;
        float d = length(delta);
        if (d < f1) {
          f2 = f1;
          f1 = d;
        } else if (d < f2) {
          f2 = d;
        }
        if (k > 0.0) smoothSum += exp(-d / k);
      }
    }
  }
  // The smooth minimum rounds the borders; it never exceeds the hard one.
  float smoothF1 = k > 0.0 ? min(f1, -k * log(max(smoothSum, 1e-30))) : f1;
  return float2(max(smoothF1, 0.0), f2);
}

float cellPattern(float2 p_uv, float3 p_position)
{
  uint seed = noiseSeedBits(uRandomSeedValue + uCellularSeed);
#ifdef EFFECT_POSITIONAL
  float cells = clamp(uScale, 1.0 / 1024.0, kNoiseMaxPeriod);
  float3 warped = noiseWarp(p_position, false, uScale, uWarpAmplitude, uWarpFrequency, uWarpScale, seed);
  float2 f = cellDistances(warped * cells, int3(0, 0, 0), seed, false);
#else
  float period = noisePeriod(max(uPerlinUVWrap.x, 1.0));
  float3 warped = noiseWarp(float3(p_uv, 0.0), true, uScale, uWarpAmplitude, uWarpFrequency, uWarpScale, seed);
  float2 f = cellDistances(float3(warped.xy * period, 0.0), int3(int(period), int(period), 0), seed, true);
#endif
#ifdef CELL_PATTERN_VORONOI
  float t = saturate(f.x / max(f.y, 1e-6));
  return saturate(lerp(uStartValue, uEndValue, t) - 1.0);
#else
  return saturate((f.y - f.x) * 3.0);
#endif
}

float4 cellColor(float p_pattern)
{
#ifdef CACHE_WRITE
  return float4(p_pattern, p_pattern, 0.0, 1.0);
#else
  float x = saturate(0.5 + (p_pattern * uBrightness - 0.5) * uContrast);
  if (uInvertEffect != 0) x = 1.0 - x;
  if (uInvertGradient != 0) x = 1.0 - x;
  uint w, h, mips;
  tTextureGradient.GetDimensions(0, w, h, mips);
  float at = x * float(max(w, 1u) - 1u);
  int i = int(floor(at));
  int j = min(i + 1, int(w) - 1);
  float4 color = lerp(tTextureGradient.Load(int3(i, 0, 0)), tTextureGradient.Load(int3(j, 0, 0)), at - float(i));
#if defined(LAYER_OUTPUT_PERCEPTUAL) && defined(LAYER_OUTPUT_LINEAR)
  // The ramp holds stored values; a target that stores linear values takes them decoded.
  color.xyz = layerSrgbToLinear(color.xyz);
#endif
  return color;
#endif
}

float4 cellValue(float2 p_uv, float3 p_position, int2 p_texel)
{
#ifdef CACHE_READ
  float4 stored;
  LAYER_FETCH(tCache, p_texel, stored)
  float pattern = mathCacheField(stored);
#else
  float pattern = cellPattern(p_uv, p_position);
#endif
#ifdef CACHE_WRITE
  return cellColor(pattern);
#else
  return layerComposite(cellColor(pattern), p_texel);
#endif
}

#ifdef LAYER_COMPUTE
COMPUTE(8, 8, 1)
{
  int2 texel;
  if (!layerComputeTexel(GROUP_ID, GROUP_THREAD_ID, texel)) return;
  float2 uv = (float2(texel) + 0.5) / uOutputSize;
  uv.y = 1.0 - uv.y;
  imageStore(oLayerTarget, texel, cellValue(uv, float3(uv, 0.0), texel));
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
  float4 value = cellValue(uv, inWorldPosition, texel);
#ifdef RASTER_IN_PLACE
  imageStore(oLayerTarget, texel, value);
  OUT_COLOR0 = float4(1.0, 1.0, 1.0, 1.0);
#else
  OUT_COLOR0 = value;
#endif
}
#endif
