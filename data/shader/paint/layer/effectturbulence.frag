// The turbulence effect: a product of noise passes. Each pass reads the running product from
// tTexture (white for the first pass), multiplies it by 1 - contrast x amplitude / 10 x |noise|
// of its own lattice (uScale cells across the texture in UV projection, per unit of the surface
// position otherwise; domain-warped by uWarpAmplitude at uWarpFrequency) and writes it back; the
// last pass (uFinalPass) scales the product by uLayerMultiplier into the field 0..1.
//
// CACHE_WRITE: the passes write the product and the field into red and green of a 16-bit
// buffer (the math cache, or the chain's own buffers between the passes of an uncached field).
// CACHE_READ: the one pass reads the field from tTexture (block-compressed under BCKEN_CACHE)
// instead of drawing the noise. Without either the pass is the last of an uncached chain (or
// its only one) and reads the product from red.
//
// The field is coloured by contrast about 0.5 (uIntensity), inversion (uInvertEffect) and the
// channel's gradient (tTextureGradient, reversed by uInvertGradient) and composited through
// the layer's blend stage. UV lattices repeat across the texture's edges.
#include "layerblend.h"
#include "mathcache.h"
#include "noisefield.h"

uniform int uInvertEffect;
uniform float uIntensity;
uniform float uScale;
uniform float2 uPerlinUVWrap;
uniform int uWrapPerlinUVs;
uniform float uLayerMultiplier;
uniform float uRandomSeedValue;
uniform float uWarpAmplitude;
uniform float uWarpFrequency;
uniform float uWarpScale;
uniform float uNoiseFrequency;
uniform float uNoiseAmplitude;
uniform float uNoiseContrast;
uniform int uFinalPass;
uniform int uInvertGradient;

USE_TEXTURE2D_NOSAMPLER(tTexture);
#ifndef CACHE_WRITE
USE_TEXTURE2D_NOSAMPLER(tTextureGradient);
#endif

float turbulencePrevious(int2 p_texel)
{
  float4 stored;
  LAYER_FETCH(tTexture, p_texel, stored)
  return mathCacheField(stored);
}

// The factor of this pass at a texture position and a surface position.
float turbulenceFactor(float2 p_uv, float3 p_position)
{
  uint seed = noiseSeedBits(uRandomSeedValue) ^ (uint(int(log2(max(uScale, 1.0)) * 4.0)) * 0x9e3779b9u);
#ifdef EFFECT_POSITIONAL
  float cells = clamp(uScale * uNoiseFrequency, 0.0, kNoiseMaxPeriod);
  float3 warped = noiseWarp(p_position, false, uScale, uWarpAmplitude, uWarpFrequency, uWarpScale, seed);
  float n = noiseGradient(warped * cells, int3(0, 0, 0), seed);
#else
  float period = noisePeriod(max(uPerlinUVWrap.x, 1.0) * max(uNoiseFrequency, 0.0));
  float3 warped = noiseWarp(float3(p_uv, 0.0), true, uScale, uWarpAmplitude, uWarpFrequency, uWarpScale, seed);
  float n = noiseGradient(float3(warped.xy * period, 0.5), int3(int(period), int(period), 0), seed);
#endif
  float turbulence = saturate(abs(n) * 1.3);
  return saturate(1.0 - uNoiseContrast * uNoiseAmplitude * 0.1 * turbulence);
}

float4 turbulenceColor(float p_field)
{
#ifdef CACHE_WRITE
  return float4(p_field, p_field, 0.0, 1.0);
#else
  float x = saturate(0.5 + (p_field - 0.5) * uIntensity);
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

// What the pass writes at a texel: the running product between passes, the field or its
// colour after the last.
float4 turbulenceValue(float2 p_uv, float3 p_position, int2 p_texel, out bool r_composite)
{
  r_composite = false;
#ifdef CACHE_READ
  r_composite = true;
  return turbulenceColor(turbulencePrevious(p_texel));
#else
  float product = turbulencePrevious(p_texel) * turbulenceFactor(p_uv, p_position);
  if (uFinalPass != 0) {
    float field = saturate(product * uLayerMultiplier);
#ifndef CACHE_WRITE
    r_composite = true;
#endif
    return turbulenceColor(field);
  }
  return float4(product, product, 0.0, 1.0);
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
  float4 value = turbulenceValue(uv, float3(uv, 0.0), texel, composite);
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
  float4 value = turbulenceValue(uv, inWorldPosition, texel, composite);
  if (composite) value = layerComposite(value, texel);
#ifdef RASTER_IN_PLACE
  imageStore(oLayerTarget, texel, value);
  OUT_COLOR0 = float4(1.0, 1.0, 1.0, 1.0);
#else
  OUT_COLOR0 = value;
#endif
}
#endif
