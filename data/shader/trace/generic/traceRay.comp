// The compute backend's trace library: any compute shader built with it traces rays against the
// scene by walking the CPU-built BVHs in plain shader buffers.
//
// Buffers (bound by the backend's bindSceneResources):
//   RT_TopLevelBVH      nodes over the instances; a leaf's code is the instance's first sub-mesh
//                       reference, its index the instance
//   RT_BVHMeshRefs      one record per instance: inverse transform (three columns and the
//                       translation, packed), first node / vertex / index of its mesh, flags
//   RT_BVHSubmeshRefs   per geometry: instance, first reference of that instance
//   RT_BVHNodes         every mesh's nodes, each mesh's indices relative to its first node; a
//                       leaf's code is its sub-mesh, its index the triangle. A shader binding
//                       reaches a limited range (128 MiB on the software driver), so the nodes
//                       are split into up to four buffers RT_BVHNodes, RT_BVHNodes1..3 of
//                       2^uTraceNodeChunkShift nodes each; programs for such a scene
//                       are built with TraceSplitNodes
//   RT_Vertices         position xyz, texture coordinates as two half floats in w's bits
//   RT_Indices          every mesh's 32-bit indices
// The walk reads the mesh nodes, the vertices (RT_VertexTexels), the indices (RT_IndexTexels),
// the top-level nodes (RT_TopLevelTexels) and the instance records (RT_MeshRefTexels) through
// four-channel typed views of the same buffers (the indices through a three-channel one): the
// software driver reads a texel for all lanes in one short run of loads, where a structured load
// loops over the lanes with a test and a bounds check per component. A node is four texels (x,
// y, z, codes and indices), a triangle's three indices one texel: every mesh's indices start at
// a whole triangle.
// A node holds two children: boxes by axis (x0 lower, x0 upper, x1 lower, x1 upper), then the
// two codes (0xFFFFFFFF = interior) and the two indices.
//
// Defines: TraceAcceptFirstHit (stop at the first hit found, for occlusion), TraceCullBackFaces
// (skip back faces of instances that cull them; front faces run counter-clockwise seen from the
// ray's origin), TraceObject (traceObjectRay traces one instance), TraceTransparency with
// TraceTransparencyCutout and/or TraceTransparencyDither (hits on transparent geometry are
// tested against the transparency atlas), TraceSplitNodes (the mesh nodes are split across the
// node buffers).
#ifndef TRACE_RAY_GENERIC_LIBRARY
#define TRACE_RAY_GENERIC_LIBRARY

#define TRACE_RAY_LIBRARY

struct TraceBVHNode
{
  float4 x;
  float4 y;
  float4 z;
  uint4 codeIndex;
};

struct TraceInstanceRecord
{
  float4 r0;
  float4 r1;
  float4 r2;
  uint4 offsets;
};

USE_BUFFER(TraceBVHNode, RT_TopLevelBVH);
USE_BUFFER(TraceInstanceRecord, RT_BVHMeshRefs);
USE_BUFFER(uint2, RT_BVHSubmeshRefs);
USE_TYPEDBUFFER(uint4, RT_BVHNodes);
USE_TYPEDBUFFER(uint4, RT_BVHNodes1);
USE_TYPEDBUFFER(uint4, RT_BVHNodes2);
USE_TYPEDBUFFER(uint4, RT_BVHNodes3);
uniform int uTraceNodeChunkShift;
USE_BUFFER(float4, RT_Vertices);
USE_RAWBUFFER(RT_Indices);
USE_TYPEDBUFFER(uint4, RT_VertexTexels);
USE_TYPEDBUFFER(uint4, RT_IndexTexels);
USE_TYPEDBUFFER(uint4, RT_TopLevelTexels);
USE_TYPEDBUFFER(uint4, RT_MeshRefTexels);

#ifdef TraceTransparency
USE_TEXTURE2DARRAY(RT_TransparencyAtlas);
USE_BUFFER(uint, RT_TransparencyIndices);
USE_BUFFER(uint2, RT_TransparencySampleDescs);
#endif

#define TRACE_INTERIOR_NODE 0xFFFFFFFFu
#define TRACE_STACK_SIZE 72
#define TRACE_MASK_ALL 0xFFu
// The instances that cast shadows (their "Cast Shadows" setting on): what light rays can meet.
#define TRACE_MASK_SHADOW 0x08u
// The instances the camera sees (their "Invisible to Camera" setting off), refractive or not.
#define TRACE_MASK_CAMERA 0x06u

// A hit: distance along the ray, the instance, the geometry (global sub-mesh reference), the
// sub-mesh within the instance, the triangle, its barycentrics (of vertices 1 and 2) and whether
// the front face was hit. A miss has t = -1.
struct TraceHit
{
  float t;
  uint instance;
  uint geometry;
  uint submesh;
  uint primitive;
  float2 barycentrics;
  bool frontFace;
};

TraceHit traceMissed()
{
  TraceHit hit;
  hit.t = -1.0;
  hit.instance = 0xFFFFFFFFu;
  hit.geometry = 0xFFFFFFFFu;
  hit.submesh = 0xFFFFFFFFu;
  hit.primitive = 0xFFFFFFFFu;
  hit.barycentrics = float2(0.0, 0.0);
  hit.frontFace = false;
  return hit;
}

// Node p_index of one node buffer's typed view into r_node.
#define TRACE_FETCH_NODE(p_buffer, p_index, r_node)                                                   \
  {                                                                                                  \
    uint texel_ = (p_index) * 4u;                                                                    \
    r_node.x = asfloat(p_buffer[texel_]);                                                            \
    r_node.y = asfloat(p_buffer[texel_ + 1u]);                                                       \
    r_node.z = asfloat(p_buffer[texel_ + 2u]);                                                       \
    r_node.codeIndex = p_buffer[texel_ + 3u];                                                        \
  }

// Top-level node p_index and instance record p_instance, read through the typed views.
TraceBVHNode traceLoadTopLevelNode(uint p_index)
{
  TraceBVHNode node;
  TRACE_FETCH_NODE(RT_TopLevelTexels, p_index, node)
  return node;
}

TraceInstanceRecord traceLoadInstance(uint p_instance)
{
  uint texel = p_instance * 4u;
  TraceInstanceRecord record;
  record.r0 = asfloat(RT_MeshRefTexels[texel]);
  record.r1 = asfloat(RT_MeshRefTexels[texel + 1u]);
  record.r2 = asfloat(RT_MeshRefTexels[texel + 2u]);
  record.offsets = RT_MeshRefTexels[texel + 3u];
  return record;
}

// Mesh node p_index when every node sits in the first node buffer.
TraceBVHNode traceLoadNode0(uint p_index)
{
  TraceBVHNode node;
  TRACE_FETCH_NODE(RT_BVHNodes, p_index, node)
  return node;
}

// Mesh node p_index of the split node buffers.
TraceBVHNode traceLoadNode(uint p_index)
{
  uint chunk = p_index >> uint(uTraceNodeChunkShift);
  uint local = p_index & ((1u << uint(uTraceNodeChunkShift)) - 1u);
  TraceBVHNode node;
  if (chunk == 0u) TRACE_FETCH_NODE(RT_BVHNodes, local, node)
  else if (chunk == 1u) TRACE_FETCH_NODE(RT_BVHNodes1, local, node)
  else if (chunk == 2u) TRACE_FETCH_NODE(RT_BVHNodes2, local, node)
  else TRACE_FETCH_NODE(RT_BVHNodes3, local, node)
  return node;
}

// The three corner indices of triangle p_triangle of the whole index buffer, one texel.
uint3 traceLoadCorners(uint p_triangle)
{
  return RT_IndexTexels[p_triangle].xyz;
}

// 1 / d with components too close to zero replaced, so slab distances never become NaN.
float3 traceSafeInverse(float3 p_direction)
{
  float3 d = p_direction;
  d.x = abs(d.x) < 1e-20 ? (d.x >= 0.0 ? 1e-20 : -1e-20) : d.x;
  d.y = abs(d.y) < 1e-20 ? (d.y >= 0.0 ? 1e-20 : -1e-20) : d.y;
  d.z = abs(d.z) < 1e-20 ? (d.z >= 0.0 ? 1e-20 : -1e-20) : d.z;
  return 1.0 / d;
}

// Whether a ray may start at p_origin: every component within 1e18 of zero. An origin past that
// or not a number comes from broken positions and the ray hits nothing, as on the CPU trace; the
// walk would otherwise accept a triangle on comparisons that a NaN fails both ways.
bool traceOriginUsable(float3 p_origin)
{
  return all(abs(p_origin) <= float3(1.0e18, 1.0e18, 1.0e18));
}

// The entry distances of both children, or a negative-infinite far side when a child is missed
// (an empty child, lower +inf and upper -inf, is never entered).
void traceTestChildren(TraceBVHNode p_node, float3 p_origin, float3 p_inverse, float p_tmin, float p_tmax,
                       out float2 r_near, out bool2 r_hit)
{
  float4 tx = (p_node.x - p_origin.x) * p_inverse.x;
  float4 ty = (p_node.y - p_origin.y) * p_inverse.y;
  float4 tz = (p_node.z - p_origin.z) * p_inverse.z;
  float2 nx = p_inverse.x >= 0.0 ? tx.xz : tx.yw;
  float2 fx = p_inverse.x >= 0.0 ? tx.yw : tx.xz;
  float2 ny = p_inverse.y >= 0.0 ? ty.xz : ty.yw;
  float2 fy = p_inverse.y >= 0.0 ? ty.yw : ty.xz;
  float2 nz = p_inverse.z >= 0.0 ? tz.xz : tz.yw;
  float2 fz = p_inverse.z >= 0.0 ? tz.yw : tz.xz;
  float2 nearT = max(max(nx, ny), max(nz, float2(p_tmin, p_tmin)));
  float2 farT = min(min(fx, fy), min(fz, float2(p_tmax, p_tmax)));
  r_near = nearT;
  r_hit = bool2(nearT.x <= farT.x, nearT.y <= farT.y);
}

// The instance mask: bit 0 always, the camera bits and the shadow bit from the flags.
uint traceInstanceMask(uint p_flags)
{
  return 0x01u | (p_flags & 0x0Eu);
}

#ifdef TraceTransparency
float traceHalf(uint p_bits)
{
  return f16tof32(p_bits & 0xFFFFu);
}

// Whether a hit on a transparent geometry lets the ray pass (cut out or dithered away).
bool traceTransparentPass(uint p_geometry, uint p_firstVertex, uint3 p_corners, float2 p_bary, float3 p_position)
{
  uint index = RT_TransparencyIndices[p_geometry];
  uint mode = index >> 11;
  if (mode == 0u) return false;
  float2 uv0 = float2(traceHalf(asuint(RT_Vertices[p_firstVertex + p_corners.x].w)), traceHalf(asuint(RT_Vertices[p_firstVertex + p_corners.x].w) >> 16));
  float2 uv1 = float2(traceHalf(asuint(RT_Vertices[p_firstVertex + p_corners.y].w)), traceHalf(asuint(RT_Vertices[p_firstVertex + p_corners.y].w) >> 16));
  float2 uv2 = float2(traceHalf(asuint(RT_Vertices[p_firstVertex + p_corners.z].w)), traceHalf(asuint(RT_Vertices[p_firstVertex + p_corners.z].w) >> 16));
  float2 uv = uv0 * (1.0 - p_bary.x - p_bary.y) + uv1 * p_bary.x + uv2 * p_bary.y;
  if ((index & 0x400u) != 0u) {
    uint2 desc = RT_TransparencySampleDescs[p_geometry];
    float2 scale = float2(traceHalf(desc.x & 0x7FFFu), traceHalf((desc.x >> 16) & 0x7FFFu));
    float2 offset = float2(traceHalf(desc.y), traceHalf(desc.y >> 16));
    uv = uv * scale + offset;
    if ((desc.x & 0x8000u) != 0u) uv = saturate(uv);                              // clamp
    else if ((desc.x & 0x80000000u) != 0u) uv = 1.0 - abs(1.0 - abs(uv) % 2.0);  // mirror
  }
  float opacity = texture2DArrayLod(RT_TransparencyAtlas, float3(frac(uv), float(index & 0x3FFu)), 0.0).r;
#ifdef TraceTransparencyCutout
  if (mode == 1u) return opacity < 0.5;
#endif
#ifdef TraceTransparencyDither
  if (mode == 2u) {
    uint h = asuint(p_position.x) * 73856093u ^ asuint(p_position.y) * 19349663u ^ asuint(p_position.z) * 83492791u;
    h = (h ^ (h >> 16)) * 0x45d9f3bu;
    return opacity < float(h & 0xFFFFu) / 65536.0;
  }
#endif
  return false;
}
#endif

// Moves a walk on from p_node: to the nearer entered interior child (the second when both are
// entered at the same distance) with the other one pushed, else to the top of the stack; breaks
// out of the walk's loop when the stack is empty. A macro, as a function would copy the stack in
// and out at every step. The farther child is written above the top of the stack at every step
// and only kept (the stack pointer moved past it) when both children are entered: a store that
// every lane makes costs the software driver far less than one some lanes skip; for the same
// reason every lane reads the top entry at every step, used only by a pop. The stack holds
// TRACE_STACK_SIZE entries and one slot more, which a full stack writes and never reads. When the
// stack is empty p_empty runs: a break out of the walk's loop, or a statement that ends the
// walk once the node's triangles are tested (the pop after it then leaves sp and current
// undefined, which nothing reads).
#define TRACE_NEXT_NODE(p_node, p_near, p_hit, r_stack, r_sp, r_current, p_empty)                      \
  {                                                                                                  \
    bool enter0 = p_hit.x && p_node.codeIndex.x == TRACE_INTERIOR_NODE;                              \
    bool enter1 = p_hit.y && p_node.codeIndex.y == TRACE_INTERIOR_NODE;                              \
    bool firstIs0 = p_near.x < p_near.y;                                                             \
    r_stack[min(r_sp, uint(TRACE_STACK_SIZE))] = firstIs0 ? p_node.codeIndex.w : p_node.codeIndex.z;   \
    uint top_ = r_stack[max(r_sp, 1u) - 1u];                                                         \
    if (enter0 && enter1) {                                                                          \
      r_current = firstIs0 ? p_node.codeIndex.z : p_node.codeIndex.w;                                \
      if (r_sp < uint(TRACE_STACK_SIZE)) ++r_sp;                                                     \
    } else if (enter0 || enter1) {                                                                   \
      r_current = enter0 ? p_node.codeIndex.z : p_node.codeIndex.w;                                  \
    } else {                                                                                         \
      if (r_sp == 0u) p_empty;                                                                       \
      r_current = top_;                                                                              \
      --r_sp;                                                                                        \
    }                                                                                                \
  }

// Walks one instance's mesh BVH with the ray in the instance's space; true when it found a hit
// nearer than r_hit.t (or any hit, with TraceAcceptFirstHit).
bool traceInstance(uint p_instance, uint p_firstRef, float3 p_origin, float p_tmin, float3 p_direction,
                   inout float r_best, inout TraceHit r_hit)
{
  TraceInstanceRecord record = traceLoadInstance(p_instance);
  float3 c0 = record.r0.xyz;
  float3 c1 = float3(record.r0.w, record.r1.xy);
  float3 c2 = float3(record.r1.zw, record.r2.x);
  float3 tr = record.r2.yzw;
  float3 o = c0 * p_origin.x + c1 * p_origin.y + c2 * p_origin.z + tr;
  float3 d = c0 * p_direction.x + c1 * p_direction.y + c2 * p_direction.z;
  float3 inv = traceSafeInverse(d);
  uint firstNode = record.offsets.x;
  uint firstVertex = record.offsets.y;
  uint firstTriangle = record.offsets.z / 3u;
  uint flags = record.offsets.w;
#ifdef TraceCullBackFaces
  bool cull = (flags & 0x10u) != 0u;
#else
  bool cull = false;
#endif
  bool found = false;
  // The software driver runs every side of a branch, even one no lane takes, so the walk that
  // chooses among the split node buffers at each step is compiled in only for scenes whose
  // nodes are split (TraceSplitNodes, which the backend sets for them); every other scene's
  // programs read every node from the first buffer and carry no second walk.
#ifdef TraceSplitNodes
#define TRACE_LOAD_NODE(p_index) traceLoadNode(p_index)
#else
#define TRACE_LOAD_NODE(p_index) traceLoadNode0(p_index)
#endif
#include "traceRayWalk.h"
#undef TRACE_LOAD_NODE
  return found;
}

// Traces a ray from p_origin along p_direction (not necessarily unit: distances are in its
// units) between p_tmin and p_tmax (both inclusive) against every instance whose mask shares a
// bit with p_mask. True and the nearest hit (with TraceAcceptFirstHit: the first found), else
// false and a miss.
bool traceRay(float3 p_origin, float p_tmin, float3 p_direction, float p_tmax, uint p_mask, out TraceHit r_hit)
{
  r_hit = traceMissed();
  uint nodeCount;
  uint nodeStride;
  RT_TopLevelBVH.GetDimensions(nodeCount, nodeStride);
  if (nodeCount == 0u || !(p_tmin <= p_tmax) || !traceOriginUsable(p_origin)) return false;
  float3 inv = traceSafeInverse(p_direction);
  float best = p_tmax;
  bool found = false;
  uint stack[TRACE_STACK_SIZE + 1];
  uint sp = 0u;
  uint current = 0u;
  // One instance is traced per step, so that the mesh walk's code appears once (the software
  // driver runs every copy of it at least one step): the second of a node's two instances
  // waits for a step of its own, which moves nowhere, before the walk goes on.
  bool pending = false;
  uint pendingCode = 0u;
  uint pendingIndex = 0u;
  bool done = false;
  for (;;) {
    bool leaf = pending;
    uint leafCode = pendingCode;
    uint leafIndex = pendingIndex;
    if (pending) {
      pending = false;
    } else {
      TraceBVHNode node = traceLoadTopLevelNode(current);
      float2 nearT;
      bool2 hitChild;
      traceTestChildren(node, p_origin, inv, p_tmin, best, nearT, hitChild);
      // An interior child's index is a node, not an instance: instance 0 is read in its place.
      uint instance0 = node.codeIndex.x != TRACE_INTERIOR_NODE ? node.codeIndex.z : 0u;
      uint instance1 = node.codeIndex.y != TRACE_INTERIOR_NODE ? node.codeIndex.w : 0u;
      bool leaf0 = hitChild.x && node.codeIndex.x != TRACE_INTERIOR_NODE &&
                   (traceInstanceMask(RT_MeshRefTexels[instance0 * 4u + 3u].w) & p_mask) != 0u;
      bool leaf1 = hitChild.y && node.codeIndex.y != TRACE_INTERIOR_NODE &&
                   (traceInstanceMask(RT_MeshRefTexels[instance1 * 4u + 3u].w) & p_mask) != 0u;
      leaf = leaf0 || leaf1;
      leafCode = leaf0 ? node.codeIndex.x : node.codeIndex.y;
      leafIndex = leaf0 ? node.codeIndex.z : node.codeIndex.w;
      pending = leaf0 && leaf1;
      pendingCode = node.codeIndex.y;
      pendingIndex = node.codeIndex.w;
      // As TRACE_NEXT_NODE, with the end of the walk noted: the node's instances come first.
      bool enter0 = hitChild.x && node.codeIndex.x == TRACE_INTERIOR_NODE;
      bool enter1 = hitChild.y && node.codeIndex.y == TRACE_INTERIOR_NODE;
      bool firstIs0 = nearT.x < nearT.y;
      stack[min(sp, uint(TRACE_STACK_SIZE))] = firstIs0 ? node.codeIndex.w : node.codeIndex.z;
      if (enter0 && enter1) {
        current = firstIs0 ? node.codeIndex.z : node.codeIndex.w;
        if (sp < uint(TRACE_STACK_SIZE)) ++sp;
      } else if (enter0 || enter1) {
        current = enter0 ? node.codeIndex.z : node.codeIndex.w;
      } else if (sp == 0u) {
        done = true;
      } else {
        current = stack[--sp];
      }
    }
    if (leaf && traceInstance(leafIndex, leafCode, p_origin, p_tmin, p_direction, best, r_hit)) {
      found = true;
#ifdef TraceAcceptFirstHit
      return true;
#endif
    }
    if (done && !pending) break;
  }
  return found;
}

#ifdef TraceObject
// Traces one instance only (its first sub-mesh reference from RT_BVHSubmeshRefs).
bool traceObjectRay(uint p_instance, float3 p_origin, float p_tmin, float3 p_direction, float p_tmax, out TraceHit r_hit)
{
  r_hit = traceMissed();
  uint count;
  uint stride;
  RT_BVHMeshRefs.GetDimensions(count, stride);
  if (p_instance >= count || !(p_tmin <= p_tmax) || !traceOriginUsable(p_origin)) return false;
  uint firstRef = 0u;
  uint refCount;
  RT_BVHSubmeshRefs.GetDimensions(refCount, stride);
  for (uint g = 0u; g < refCount; ++g) {
    if (RT_BVHSubmeshRefs[g].x == p_instance) {
      firstRef = RT_BVHSubmeshRefs[g].y;
      break;
    }
  }
  float best = p_tmax;
  return traceInstance(p_instance, firstRef, p_origin, p_tmin, p_direction, best, r_hit);
}
#endif

// Whether anything is hit within p_maxDistance, and the distance of what was hit (the maximum
// distance on a miss); the ray occlusion passes call this.
bool traceOcclusion(float3 p_origin, float3 p_direction, float p_maxDistance, out float r_distance)
{
  TraceHit hit;
  bool found = traceRay(p_origin, 0.0, p_direction, p_maxDistance, TRACE_MASK_ALL, hit);
  r_distance = found ? hit.t : p_maxDistance;
  return found;
}

#endif
