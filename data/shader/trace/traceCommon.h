// The records the trace programs and the materials' hit shading exchange through the frame's
// buffers, and their helpers.
//
// Counters (16 words): 0 light rays, 4 scattering rays, 8 indirect rays, 12 hits.
// A ray (light, scattering, indirect; two uint4 per list slot):
//   x: origin xyz, the pixel
//   y: direction (octahedral, two 16-bit snorms), contribution red | green (halves),
//      contribution blue | flags << 16, tmax
//   A light or scattering ray adds its contribution to the pixel when nothing occludes it; an
//   indirect ray adds it when it misses everything (the sky along it times the throughput).
// A hit (two uint4 per hit slot; the object index of the slot in the object-index list):
//   x: world position xyz, the pixel
//   y: geometric normal (octahedral), ray direction (octahedral), texture coordinate (halves),
//      flags (bit 0: front face)
// Path state (two float4 per pixel, one buffer per bounce parity):
//   x: throughput rgb, flags (bit 0: inside a refracting medium)
//   y: unused
// Radiance: channel 0 of each pixel, a texture array (RT_RADIANCE_TEXTURE) or a buffer of
// half-float RGBA texels (channel c of pixel (x, y) at c * uRadianceStride.x + y *
// uRadianceStride.y + x).
#ifndef TRACE_COMMON_H
#define TRACE_COMMON_H

#include "traceSpread.h"

// A load/store register from a slot number that is itself a macro.
#define TRACE_UAV_(n) register(u##n)
#define TRACE_UAV(n) TRACE_UAV_(n)

#define TRACE_COUNTER_LIGHT 0u
#define TRACE_COUNTER_SCATTER 4u
#define TRACE_COUNTER_INDIRECT 8u
#define TRACE_COUNTER_HIT 12u
#define TRACE_RAY_SKY 1u
// A shadow catcher's ray: it counts where it is blocked, taking the share of the pixel its
// contribution's first channel holds (traceAddRayRadiance).
#define TRACE_RAY_ALPHA 2u

uint traceOctEncode(float3 p_v)
{
  float3 v = p_v / max(abs(p_v.x) + abs(p_v.y) + abs(p_v.z), 1e-20);
  float2 e = v.xy;
  if (v.z < 0.0) e = (1.0 - abs(v.yx)) * float2(v.x >= 0.0 ? 1.0 : -1.0, v.y >= 0.0 ? 1.0 : -1.0);
  int2 q = int2(round(clamp(e, -1.0, 1.0) * 32767.0));
  return (uint(q.x) & 0xFFFFu) | (uint(q.y) << 16);
}

float3 traceOctDecode(uint p_bits)
{
  int2 q = int2(int(p_bits << 16) >> 16, int(p_bits) >> 16);
  float2 e = float2(q) / 32767.0;
  float3 v = float3(e, 1.0 - abs(e.x) - abs(e.y));
  if (v.z < 0.0) v.xy = (1.0 - abs(v.yx)) * float2(v.x >= 0.0 ? 1.0 : -1.0, v.y >= 0.0 ? 1.0 : -1.0);
  return normalize(v);
}

uint tracePackHalf2(float2 p_v)
{
  return f32tof16(p_v.x) | (f32tof16(p_v.y) << 16);
}

float2 traceUnpackHalf2(uint p_bits)
{
  return float2(f16tof32(p_bits & 0xFFFFu), f16tof32(p_bits >> 16));
}

// One ray record.
struct TraceRayRecord
{
  float3 origin;
  uint pixel;
  float3 direction;
  float3 contribution;
  uint flags;
  float tmax;
};

// The contribution is stored in half floats: past their range it saturates at 65504 (a very
// bright light), while one that is not a number or infinite stays so and is left out when the
// ray adds it.
void tracePackRay(TraceRayRecord p_ray, out uint4 r_a, out uint4 r_b)
{
  float3 c = p_ray.contribution;
  if (all(c == c) && all(abs(c) <= float3(3.4028235e38, 3.4028235e38, 3.4028235e38)))
    c = clamp(c, float3(-65504.0, -65504.0, -65504.0), float3(65504.0, 65504.0, 65504.0));
  r_a = uint4(asuint(p_ray.origin), p_ray.pixel);
  r_b = uint4(traceOctEncode(p_ray.direction), tracePackHalf2(c.rg), f32tof16(c.b) | (p_ray.flags << 16),
              asuint(p_ray.tmax));
}

TraceRayRecord traceUnpackRay(uint4 p_a, uint4 p_b)
{
  TraceRayRecord ray;
  ray.origin = asfloat(p_a.xyz);
  ray.pixel = p_a.w;
  ray.direction = traceOctDecode(p_b.x);
  ray.contribution = float3(traceUnpackHalf2(p_b.y), f16tof32(p_b.z & 0xFFFFu));
  ray.flags = p_b.z >> 16;
  ray.tmax = asfloat(p_b.w);
  return ray;
}

// Uniform numbers in [0, 1) for a pixel, a seed and a dimension (a PCG hash chain), the same
// whatever order the GPU runs the threads in.
uint traceHash(uint p_value)
{
  uint state = p_value * 747796405u + 2891336453u;
  uint word = ((state >> ((state >> 28u) + 4u)) ^ state) * 277803737u;
  return (word >> 22u) ^ word;
}

float2 traceRandom2(uint p_pixel, uint p_seed, uint p_dimension)
{
  uint a = traceHash(p_pixel ^ traceHash(p_seed + p_dimension * 0x9e3779b9u));
  uint b = traceHash(a ^ 0x68bc21ebu);
  return float2(float(a >> 8) / 16777216.0, float(b >> 8) / 16777216.0);
}

// The value of a 2-D low-discrepancy sequence for a pixel's sample p_index in dimension pair
// p_dimension: the first two dimensions of the Sobol sequence, with the sample order shuffled
// and both coordinates Owen-scrambled by hashes of the pixel, the seed and the pair. The samples
// of one pixel in one pair stay a (0, 2)-sequence (any first 2^k of them stratify the square),
// while pixels and pairs are decorrelated; it depends on nothing but its arguments.
uint traceOwenHash(uint p_value, uint p_seed)
{
  uint x = p_value ^ (p_value * 0x3d20adeau);
  x += p_seed;
  x *= (p_seed >> 16) | 1u;
  x ^= x * 0x05526c56u;
  x ^= x * 0x53a22864u;
  return x;
}

// Owen scrambling of a 32-bit fraction: every bit flipped by a hash of the bits above it.
uint traceOwenScramble(uint p_value, uint p_seed)
{
  return reversebits(traceOwenHash(reversebits(p_value), p_seed));
}

float2 traceSample2(uint p_pixel, uint p_seed, uint p_index, uint p_dimension)
{
  uint seed = traceHash(p_pixel ^ traceHash(p_seed ^ traceHash(p_dimension + 0x6a09e667u)));
  uint index = traceOwenScramble(p_index, seed);
  uint x = reversebits(index);
  // The second Sobol dimension: the columns of its generator matrix, XOR-ed for the index's
  // set bits.
  uint y = 0u;
  for (uint v = 0x80000000u; index != 0u; index >>= 1u, v ^= v >> 1u)
    if ((index & 1u) != 0u) y ^= v;
  x = traceOwenScramble(x, traceHash(seed ^ 0xbb67ae85u));
  y = traceOwenScramble(y, traceHash(seed ^ 0x3c6ef372u));
  return float2(float(x >> 8) / 16777216.0, float(y >> 8) / 16777216.0);
}

// An offset start for a ray leaving a surface, away from it on the side the ray goes.
float3 traceOffsetOrigin(float3 p_position, float3 p_normal, float3 p_direction)
{
  float scale = max(max(abs(p_position.x), abs(p_position.y)), max(abs(p_position.z), 1.0));
  return p_position + p_normal * (dot(p_direction, p_normal) >= 0.0 ? 1.0 : -1.0) * (scale * 2e-4);
}

#endif
