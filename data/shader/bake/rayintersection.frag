// Shades every texel whose ray hit the source instance being drawn (uIntersectionMeshIndex):
// the hit triangle is read from the instance's mesh buffer, the hit point's barycentrics are
// found again from the texel's ray, and the pass's define group (bakeNormals, ...) turns the
// interpolated source attributes into the values of its colour targets through bakeShade.
// Texels whose ray hit another instance, or nothing, are left alone.
//
// With BAKE_HEMISPHERE_RAYS (the occlusion-type passes) the pass's bakeHemisphereRay gives each
// hit texel the origin and axis of its hemisphere in bHemisphereRays, the list the backend's
// hemisphere trace reads; the bake ray in bRays is left as it is, so every destination
// triangle drawn over a texel (overlapping UVs) reads the same ray and hit and writes the same
// hemisphere. The list is cleared before the draws, so a texel whose ray met nothing keeps the
// empty entry and the trace and the resolve skip it. It is the output's first load/store
// target (register u1, after the pass's one colour target).
//
// With BAKE_LIGHT_HITS (the light passes) the pass's bakeLightHit stores each hit as the
// texel's primary hit for the scene renderer's path tracer.
//
// Typed views, each the same words as the storage binding it replaces, fetched for a fraction
// of a storage load's cost on the software driver: with BAKE_VERTEX_TEXELS the source's vertex
// words are read through the vertex buffer's one-word view (bMeshVertexWords), with
// BAKE_VERTEX_TRIPLES its compact records through the three-word view (bMeshVertexTriples, two
// elements a record); with BAKE_INDEX_TRIPLES a triangle's three 32-bit indices are one element
// of the index buffer's view (bMeshIndexTriples); with BAKE_TRACE_TEXELS the texel's ray and hit
// are read, and its hemisphere ray written, through the trace storage's views.
#include "bakeCommon.h"

uniform int uRowWidth;
uniform int uIntersectionMeshIndex;
// The triangles of the source sub-mesh being drawn (count -1: the whole instance) and its
// index among the drawn sources.
uniform int uSourceTriangleFirst;
uniform int uSourceTriangleCount;
uniform int uSourceIndex;
uniform float4x4 uIntersectionMeshTransform;
uniform float4x4 uIntersectionMeshInvTranspose;
uniform int uMeshIndices16bit;
uniform int uMeshTriangleOffset;
uniform float2 uMeshIntersectionTexCoord0Params;
// The texel grid of the whole output at the supersampling level: random streams are seeded by
// the texel of this grid, so maps do not depend on the tiling.
uniform float2 uTexelGrid;
USE_TEXTURE2D(tIndex);
#ifdef BAKE_TRACE_TEXELS
USE_TYPEDBUFFER(uint4, bRays);
USE_TYPEDBUFFER(uint4, bHits);
#else
USE_BUFFER(uint4, bRays);
USE_BUFFER(uint4, bHits);
#endif
#if defined(BAKE_HEMISPHERE_RAYS) && defined(BAKE_TRACE_TEXELS)
USE_LOADSTORE_TYPEDBUFFER(uint4, bHemisphereRays, 1);
#elif defined(BAKE_HEMISPHERE_RAYS)
USE_LOADSTORE_BUFFER(uint4, bHemisphereRays, 1);
#endif
#ifdef BAKE_INDEX_TRIPLES
USE_TYPEDBUFFER(uint3, bMeshIndexTriples);
#else
USE_RAWBUFFER(bMeshIndices);
#endif
// Word p_word of vertex p_vertex's record (p_word a constant, so a record's three-word
// elements are fetched once each).
#if defined(BAKE_VERTEX_TRIPLES)
USE_TYPEDBUFFER(uint3, bMeshVertexTriples);
#define bakeVertexWord(p_vertex, p_word) bMeshVertexTriples[(p_vertex) * 2u + (p_word) / 3u][(p_word) % 3u]
#elif defined(BAKE_VERTEX_TEXELS)
USE_TYPEDBUFFER(uint, bMeshVertexWords);
#define bakeVertexWord(p_vertex, p_word) bMeshVertexWords[(p_vertex) * bakeRecordWords() + (p_word)]
#else
USE_RAWBUFFER(bMeshVertices);
#define bakeVertexWord(p_vertex, p_word) rawLoad(bMeshVertices, (p_vertex) * bakeRecordWords() + (p_word))
#endif

// The words of a vertex record: six with packed texture coordinates, else seven.
uint bakeRecordWords()
{
  return uMeshIntersectionTexCoord0Params.y >= 0.0 ? 6u : 7u;
}

uint3 bakeVertexPosition(uint p_vertex)
{
  return uint3(bakeVertexWord(p_vertex, 0u), bakeVertexWord(p_vertex, 1u), bakeVertexWord(p_vertex, 2u));
}

#ifndef BAKE_INDEX_TRIPLES
uint bakeMeshIndex(uint p_entry)
{
  if (uMeshIndices16bit != 0)
  {
    uint pair = rawLoad(bMeshIndices, p_entry >> 1);
    return (p_entry & 1u) != 0u ? pair >> 16 : pair & 65535u;
  }
  return rawLoad(bMeshIndices, p_entry);
}
#endif

// The vertex indices of triangle p_triangle of the index buffer.
uint3 bakeTriangleVertices(uint p_triangle)
{
#ifdef BAKE_INDEX_TRIPLES
  return bMeshIndexTriples[p_triangle];
#else
  uint first = p_triangle * 3u;
  return uint3(bakeMeshIndex(first), bakeMeshIndex(first + 1u), bakeMeshIndex(first + 2u));
#endif
}

float2 bakeRecordTexCoord(uint p_vertex)
{
#ifndef BAKE_VERTEX_TRIPLES
  // Full records hold float coordinates; compact ones (the only ones of the three-word view)
  // always hold packed ones.
  if (!(uMeshIntersectionTexCoord0Params.y >= 0.0))
    return asfloat(uint2(bakeVertexWord(p_vertex, 5u), bakeVertexWord(p_vertex, 6u)));
#endif
  uint word = bakeVertexWord(p_vertex, 5u);
  float2 q = float2(float(word & 65535u), float(word >> 16)) / 65535.0;
  return uMeshIntersectionTexCoord0Params.x + uMeshIntersectionTexCoord0Params.y * q;
}

#if BAKE_TARGETS > 0
#define BAKE_OUTPUT0 OUTPUT_COLOR0(float4)
#else
#define BAKE_OUTPUT0
#endif
#if BAKE_TARGETS > 1
#define BAKE_OUTPUT1 OUTPUT_COLOR1(float4)
#else
#define BAKE_OUTPUT1
#endif
#if BAKE_TARGETS > 2
#define BAKE_OUTPUT2 OUTPUT_COLOR2(float4)
#else
#define BAKE_OUTPUT2
#endif

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT1(float3, inNormal)
  INPUT2(float4, inTangent)
  INPUT3(float2, inTexCoord)
  BAKE_OUTPUT0
  BAKE_OUTPUT1
  BAKE_OUTPUT2
END_PARAMS
{
  uint texel = bakeTexelIndex(IN_POSITION, uRowWidth);
  if (imageLoad(tIndex, int2(IN_POSITION.xy)).x <= 0.0) discard;
  uint4 hit = bHits[texel];
  if (hit.y != uint(uIntersectionMeshIndex)) discard;
  if (uSourceTriangleCount >= 0 &&
      (int(hit.z) < uSourceTriangleFirst || int(hit.z) >= uSourceTriangleFirst + uSourceTriangleCount))
    discard;
  uint4 ray = bRays[texel];
  float3 origin = asfloat(ray.xyz);
  float3 direction = bakeUnpackDirection(ray.w);

  // The hit triangle of the instance, in world space.
  uint3 vertices = bakeTriangleVertices(uint(uMeshTriangleOffset) + hit.z);
  float3 p0 = mul(uIntersectionMeshTransform, float4(asfloat(bakeVertexPosition(vertices.x)), 1.0)).xyz;
  float3 p1 = mul(uIntersectionMeshTransform, float4(asfloat(bakeVertexPosition(vertices.y)), 1.0)).xyz;
  float3 p2 = mul(uIntersectionMeshTransform, float4(asfloat(bakeVertexPosition(vertices.z)), 1.0)).xyz;
  // Barycentrics of the ray's crossing of the triangle's plane.
  float3 e1 = p1 - p0;
  float3 e2 = p2 - p0;
  float3 pv = cross(direction, e2);
  float det = dot(e1, pv);
  float2 bary = float2(0.0, 0.0);
  if (abs(det) > 1e-30)
  {
    float3 s = origin - p0;
    bary.x = dot(s, pv) / det;
    bary.y = dot(direction, cross(s, e1)) / det;
  }
  bary = saturate(bary);
  float w0 = saturate(1.0 - bary.x - bary.y);

  BakeHit h;
  uint2 cell = uint2(clamp(floor(inTexCoord * uTexelGrid), float2(0.0, 0.0), uTexelGrid - 1.0));
  h.texel = cell.y * uint(uTexelGrid.x) + cell.x;
  h.instanceIndex = uSourceIndex;
  h.distance = asfloat(hit.x);
  h.triangleIndex = hit.z;
  h.vertices = vertices;
  h.weights = float3(w0, bary.x, bary.y);
  h.rayDirection = direction;
  h.position = origin + direction * h.distance;
  float3 n = bakeDecodeFrameWord(bakeVertexWord(vertices.x, 4u)) * w0 +
             bakeDecodeFrameWord(bakeVertexWord(vertices.y, 4u)) * bary.x +
             bakeDecodeFrameWord(bakeVertexWord(vertices.z, 4u)) * bary.y;
  float3 t = bakeDecodeFrameWord(bakeVertexWord(vertices.x, 3u)) * w0 +
             bakeDecodeFrameWord(bakeVertexWord(vertices.y, 3u)) * bary.x +
             bakeDecodeFrameWord(bakeVertexWord(vertices.z, 3u)) * bary.y;
  h.sourceNormal = normalize(mul(uIntersectionMeshInvTranspose, float4(n, 0.0)).xyz);
  h.sourceTangent = mul(uIntersectionMeshTransform, float4(t, 0.0)).xyz;
  h.sourceTangentSign = (bakeVertexWord(vertices.x, 3u) & (1u << 30)) != 0u ? 1.0 : -1.0;
  h.sourceTexCoord = bakeRecordTexCoord(vertices.x) * w0 + bakeRecordTexCoord(vertices.y) * bary.x +
                     bakeRecordTexCoord(vertices.z) * bary.y;
  h.destinationPosition = inPosition;
  h.destinationNormal = normalize(inNormal);
  h.destinationTangent = inTangent.xyz;
  h.destinationTangentSign = inTangent.w;

  float4 results[3];
  bakeShade(h, results);
#ifdef BAKE_LIGHT_HITS
  bakeLightHit(h, IN_POSITION);
#endif
#ifdef BAKE_HEMISPHERE_RAYS
  float3 hemisphereOrigin;
  float3 hemisphereAxis;
  bakeHemisphereRay(h, hemisphereOrigin, hemisphereAxis);
  bHemisphereRays[texel] = uint4(asuint(hemisphereOrigin), bakePackRayDirection(hemisphereAxis));
#endif
#if BAKE_TARGETS > 0
  OUT_COLOR0 = results[0];
#endif
#if BAKE_TARGETS > 1
  OUT_COLOR1 = results[1];
#endif
#if BAKE_TARGETS > 2
  OUT_COLOR2 = results[2];
#endif
}
