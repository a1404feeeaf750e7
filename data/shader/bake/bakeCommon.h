// Shared helpers of the bake programs: the mesh buffer's packed attributes, the ray record of
// the trace storage and the texel index of a storage texel.
//
// A ray (16 bytes) is its origin (x, y, z) and its direction packed into the fourth word as two
// 16-bit signed octahedral coordinates; a texel without a ray holds zero in every word. A hit
// (16 bytes) is the distance t, the instance it hit (0xFFFFFFFF for a miss), the triangle and
// a zero word. During ray setup the hit buffer holds each texel's custom cage position.
#ifndef BAKE_COMMON_H
#define BAKE_COMMON_H

#include "../common/toplevelfilter.h"
#include "bakeDither.h"

#define BAKE_NO_HIT 0xFFFFFFFFu

// Source materials' maps and painted masks carry anisotropic samplers: the bake reads their top
// level through topLevelBilinear, so a destination triangle's edge or an island's border cutting
// a quad does not smear them.
float4 bakeSampleTopLevel(Texture2D p_texture, float2 p_uv, bool p_wrap)
{
  return topLevelBilinear(p_texture, p_wrap ? frac(p_uv) : saturate(p_uv), p_wrap);
}

// Material maps repeat; painted masks and ramps stop at their edges.
#define bakeSampleTop(s, t) bakeSampleTopLevel(s, t, true)
#define bakeSampleTopClamped(s, t) bakeSampleTopLevel(s, t, false)

float2 bakeDecodeTexCoord(float2 p_value, float2 p_params)
{
  return p_params.y >= 0.0 ? p_params.x + p_params.y * p_value : p_value;
}

// A packed frame component (10:10:10:2 read as unsigned normalised) as -1..1.
float3 bakeDecodeFrame(float3 p_value)
{
  return p_value * (1023.0 * 2.0 / 1022.0) - 1.0;
}

// One 10-bit frame word as it is stored in the vertex record.
float3 bakeDecodeFrameWord(uint p_word)
{
  uint3 q = uint3(p_word & 1023u, (p_word >> 10) & 1023u, (p_word >> 20) & 1023u);
  return float3(q) * (2.0 / 1022.0) - 1.0;
}

float2 bakeOctWrap(float2 p_v)
{
  return (1.0 - abs(p_v.yx)) * float2(p_v.x >= 0.0 ? 1.0 : -1.0, p_v.y >= 0.0 ? 1.0 : -1.0);
}

uint bakePackDirection(float3 p_direction)
{
  float3 n = p_direction / (abs(p_direction.x) + abs(p_direction.y) + abs(p_direction.z));
  float2 e = n.z >= 0.0 ? n.xy : bakeOctWrap(n.xy);
  int2 q = int2(round(clamp(e, -1.0, 1.0) * 32767.0));
  return (uint(q.x) & 65535u) | (uint(q.y) << 16);
}

float3 bakeUnpackDirection(uint p_word)
{
  int2 q = int2(int(p_word << 16) >> 16, int(p_word) >> 16);
  float2 e = float2(q) / 32767.0;
  float3 n = float3(e, 1.0 - abs(e.x) - abs(e.y));
  if (n.z < 0.0) n.xy = bakeOctWrap(n.xy);
  return normalize(n);
}

// A ray's direction (or a hemisphere's axis) in the direction's packing, never zero (a zero
// word marks a texel without a ray): +z itself is tilted by one step.
uint bakePackRayDirection(float3 p_axis)
{
  uint word = bakePackDirection(p_axis);
  return word != 0u ? word : 1u;
}

// The storage texel under a fragment, row by row.
uint bakeTexelIndex(float4 p_position, int p_rowWidth)
{
  return uint(p_position.y) * uint(p_rowWidth) + uint(p_position.x);
}

// What the shading step gets of a texel: the destination's frame at the texel and the source
// surface at the hit (world space).
struct BakeHit
{
  float3 position;
  float3 sourceNormal;
  float3 sourceTangent;
  float sourceTangentSign;
  float2 sourceTexCoord;
  float3 destinationPosition;
  float3 destinationNormal;
  float3 destinationTangent;
  float destinationTangentSign;
  float3 rayDirection;
  float distance;
  uint triangleIndex;  // the hit triangle, counted from the source mesh's first index
  uint3 vertices;  // its corners' vertex indices
  float3 weights;  // the hit's barycentric weights of the three corners
  uint texel;
  int instanceIndex;  // the drawn source's position in the intersection step
};

// What the resolve step of a hemisphere pass gets of a texel: the traced result (see the
// backend's hemisphere trace: x the value, yzw the mean unoccluded direction), the
// destination's frame and the texel of the output grid.
struct BakeResolveInput
{
  float4 result;
  float3 destinationNormal;
  float3 destinationTangent;
  float destinationTangentSign;
  uint texel;
};


// A unit normal encoded as 0.5 + 0.5 n after its flips, with p_dither 8-bit steps of dither
// from three streams starting at p_stream; alpha 1.
float4 bakeEncodeNormal(float3 p_normal, float3 p_flip, float p_dither, uint p_texel, uint p_stream)
{
  float3 n = p_normal * p_flip;
  float3 encoded = n * 0.5 + 0.5;
  if (p_dither > 0.0)
    encoded += (float3(bakeDitherNoise(p_texel, p_stream), bakeDitherNoise(p_texel, p_stream + 1u),
                       bakeDitherNoise(p_texel, p_stream + 2u)) - 0.5) * (p_dither / 255.0);
  return float4(saturate(encoded), 1.0);
}

#endif
