// Low-discrepancy sampler: the first 256 points of a 256-dimensional Sobol sequence, walked in
// a per-pixel order (the rank tile, XOR-ed onto the sample index) and shifted per pixel (the
// scramble tile, XOR-ed onto the 8-bit coordinate), so that neighbouring pixels use different
// but equally well spread points. Both tiles cover 128 x 128 pixels and 8 dimensions; texel
// (8 x + k, y) belongs to pixel (x, y) and dimension k mod 8. The tiles are chosen by the
// sample count of the accumulation (scramble1..256, rank1..256 for 1, 2, 4, ... samples).
//
//   uLDSamplerParams.x  the first dimension this shader uses; 256 or more (set once the sample
//                       index passes the table) gives hashed random values instead
//   uLDSamplerParams.y  the sample index of the accumulation
//   uLDSamplerParams.z  the bits of a float added to every value (modulo 1): a per-seed shift
#ifndef SCENE_LDSAMPLER_H
#define SCENE_LDSAMPLER_H

USE_TEXTURE2D_NOSAMPLER(tLDSamplerSobol);
USE_TEXTURE2D_NOSAMPLER(tLDSamplerScramble);
USE_TEXTURE2D_NOSAMPLER(tLDSamplerRank);
uniform int3 uLDSamplerParams;

// Three well mixed 32-bit values from three (a permuted congruential hash in three lanes).
uint3 ldSamplerHash(uint3 p_value)
{
  uint3 v = p_value * 1664525u + 1013904223u;
  v.x += v.y * v.z;
  v.y += v.z * v.x;
  v.z += v.x * v.y;
  v ^= v >> 16u;
  v.x += v.y * v.z;
  v.y += v.z * v.x;
  v.z += v.x * v.y;
  return v;
}

uint ldSamplerByte(Texture2D p_texture, int2 p_texel)
{
  return uint(imageLoad(p_texture, p_texel).r * 255.0 + 0.5);
}

// The value of dimension p_dimension (counted from the shader's first) for this pixel and the
// current sample, in [0, 1). p_seed mixes into the hashed values used past the table. Both
// values are computed and one is selected: a branch on the constants alone makes software
// drivers build the program again for every draw.
float ldSample(uint2 p_pixel, uint p_dimension, uint p_seed)
{
  uint dimension = uint(uLDSamplerParams.x) + p_dimension;
  uint index = uint(uLDSamplerParams.y);
  float shift = asfloat(uLDSamplerParams.z);
  uint3 h = ldSamplerHash(uint3(p_pixel.x ^ (p_seed << 16u), p_pixel.y ^ (index << 8u), dimension ^ (p_seed * 977u)));
  float hashed = float(h.x >> 8u) * (1.0 / 16777216.0);
  uint2 tile = p_pixel & 127u;
  int2 tileTexel = int2(tile.x * 8u + (dimension & 7u), tile.y);
  uint ranked = (index ^ ldSamplerByte(tLDSamplerRank, tileTexel)) & 255u;
  uint bits = ldSamplerByte(tLDSamplerSobol, int2(dimension & 255u, ranked)) ^ ldSamplerByte(tLDSamplerScramble, tileTexel);
  float table = (float(bits) + 0.5) * (1.0 / 256.0);
  float value = max(dimension, index) >= 256u ? hashed : table;
  return frac(value + shift);
}

#endif
