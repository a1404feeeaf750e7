// What the multi-pass noise effects (Perlin, clouds) share: the running field between passes and
// the colouring of the final field.
//
// CACHE_WRITE: passes keep the field in red of a 16-bit buffer (the math cache, or the render's
// own buffers between passes without one). The final pass of a render reads the field the pass
// before left from such a buffer (or the white texture, read as no field yet) and colours its
// result. CACHE_READ: the pass reads the finished field from tTexture (block-compressed under
// BCKEN_CACHE, with the correction of its compression in green: mathcache.h) and colours it.
//
// The colour: the field about 0.5 scaled by the contrast, inverted by uInvertEffect, through the
// channel's gradient (tTextureGradient, reversed by uInvertGradient); the blend stage then
// composites it.
#include "layerblend.h"
#include "mathcache.h"
#include "noisefield.h"

uniform int uInvertEffect;
uniform int uFinalPass;
uniform int uInvertGradient;

USE_TEXTURE2D_NOSAMPLER(tTexture);
#ifndef CACHE_WRITE
USE_TEXTURE2D_NOSAMPLER(tTextureGradient);
#endif

// The field the previous pass left (the white texture of the first pass reads as 1).
float noisePassPrevious(int2 p_texel)
{
  float4 stored;
  LAYER_FETCH(tTexture, p_texel, stored)
  return mathCacheField(stored);
}

float4 noisePassStore(float p_field)
{
  return float4(p_field, p_field, 0.0, 1.0);
}

#ifndef CACHE_WRITE
float4 noisePassColor(float p_field, float p_contrast)
{
  float x = saturate(0.5 + (p_field - 0.5) * p_contrast);
  if (uInvertEffect != 0) x = 1.0 - x;
  if (uInvertGradient != 0) x = 1.0 - x;
  uint w, h, mips;
  tTextureGradient.GetDimensions(0, w, h, mips);
  float at = x * float(max(w, 1u) - 1u);
  int i = int(floor(at));
  int j = min(i + 1, int(w) - 1);
  float4 color = lerp(tTextureGradient.Load(int3(i, 0, 0)), tTextureGradient.Load(int3(j, 0, 0)), at - float(i));
  // The ramp holds perceptual values. The blend stage takes the layer perceptual, except that it
  // encodes it first when its input is linear, and the Replace mode writes it as it stands.
#if defined(LAYER_OUTPUT_PERCEPTUAL)
#if LAYER_BLEND == 4
#ifdef LAYER_OUTPUT_LINEAR
  color.xyz = layerSrgbToLinear(color.xyz);
#endif
#elif defined(LAYER_INPUT_LINEAR)
  color.xyz = layerSrgbToLinear(color.xyz);
#endif
#endif
  return color;
}
#endif

// Gradient noise about -1..1 at a position, with a hard or smooth fade, repeating with the
// period per axis (0: no repeat).
float noiseLattice(float3 p_position, int3 p_period, uint p_seed, int p_sampling)
{
  if (p_sampling == 0) return noiseGradient(p_position, p_period, p_seed);
  // Hard: the lattice values blended linearly, which leaves visible creases along the cells.
  float3 cellF = floor(p_position);
  float3 f = p_position - cellF;
  int3 c = int3(cellF);
  float v[8];
  for (int k = 0; k < 8; ++k) {
    int3 o = int3(k & 1, (k >> 1) & 1, (k >> 2) & 1);
    v[k] = dot(noiseGradientAt(c + o, p_period, p_seed), f - float3(o));
  }
  float x00 = lerp(v[0], v[1], f.x), x10 = lerp(v[2], v[3], f.x), x01 = lerp(v[4], v[5], f.x),
        x11 = lerp(v[6], v[7], f.x);
  return lerp(lerp(x00, x10, f.y), lerp(x01, x11, f.y), f.z) * 1.6;
}

// A lattice index folded into 0..p_period - 1 (p_period > 0). Through a float quotient with one
// correction step rather than integer remainders, which software rasterisers run lane by lane;
// exact while the index stays below 2^24.
int noiseWrapIndex(int p_index, int p_period)
{
  int w = p_index - int(floor(float(p_index) / float(p_period))) * p_period;
  if (w < 0) w += p_period;
  else if (w >= p_period) w -= p_period;
  return w;
}

// Gradient noise about -1..1 in the plane (the texture-space octaves), repeating with the period
// per axis (0: no repeat): four lattice corners instead of eight.
float noisePlane(float2 p_position, int2 p_period, uint p_seed, int p_sampling)
{
  float2 cellF = floor(p_position);
  float2 f = p_position - cellF;
  int2 c = int2(cellF);
  int2 c1 = c + int2(1, 1);
  if (p_period.x > 0) {
    c.x = noiseWrapIndex(c.x, p_period.x);
    c1.x = c.x + 1 == p_period.x ? 0 : c.x + 1;
  }
  if (p_period.y > 0) {
    c.y = noiseWrapIndex(c.y, p_period.y);
    c1.y = c.y + 1 == p_period.y ? 0 : c.y + 1;
  }
  uint h00 = noiseHash(uint3(uint(c.x), uint(c.y), 0u), p_seed);
  uint h10 = noiseHash(uint3(uint(c1.x), uint(c.y), 0u), p_seed);
  uint h01 = noiseHash(uint3(uint(c.x), uint(c1.y), 0u), p_seed);
  uint h11 = noiseHash(uint3(uint(c1.x), uint(c1.y), 0u), p_seed);
  // A gradient per corner from two bytes of its hash.
  float n00 = dot(float2(float(h00 & 0xFFu), float((h00 >> 8u) & 0xFFu)) / 127.5 - 1.0, f);
  float n10 = dot(float2(float(h10 & 0xFFu), float((h10 >> 8u) & 0xFFu)) / 127.5 - 1.0, f - float2(1.0, 0.0));
  float n01 = dot(float2(float(h01 & 0xFFu), float((h01 >> 8u) & 0xFFu)) / 127.5 - 1.0, f - float2(0.0, 1.0));
  float n11 = dot(float2(float(h11 & 0xFFu), float((h11 >> 8u) & 0xFFu)) / 127.5 - 1.0, f - float2(1.0, 1.0));
  float2 u = p_sampling == 0 ? f * f * f * (f * (f * 6.0 - 15.0) + 10.0) : f;
  return lerp(lerp(n00, n10, u.x), lerp(n01, n11, u.x), u.y) * 1.6;
}

// One octave in 0..1 at a texture position (UV: uScale cells across, repeating across the
// texture's edges when p_wrap is set) or a surface position (uScale cells per unit).
float noiseOctave(float2 p_uv, float3 p_position, float p_scale, float2 p_wrap, bool p_wrapUV, float p_warpAmplitude,
                  float p_warpFrequency, float p_warpScale, uint p_seed, int p_sampling)
{
#ifdef EFFECT_POSITIONAL
  float cells = clamp(p_scale, 1.0 / 1024.0, kNoiseMaxPeriod);
  float3 warped = noiseWarp(p_position, false, p_scale, p_warpAmplitude, p_warpFrequency, p_warpScale, p_seed);
  float n = noiseLattice(warped * cells, int3(0, 0, 0), p_seed, p_sampling);
#else
  float period = noisePeriod(max(p_wrap.x, 1.0));
  float periodY = noisePeriod(max(p_wrap.y, 1.0));
  float3 warped = noiseWarp(float3(p_uv, 0.0), true, p_scale, p_warpAmplitude, p_warpFrequency, p_warpScale, p_seed);
  int2 repeat = p_wrapUV ? int2(int(period), int(periodY)) : int2(0, 0);
  float n = noisePlane(float2(warped.x * period, warped.y * periodY), repeat, p_seed, p_sampling);
#endif
  return saturate(0.5 + 0.5 * n);
}
