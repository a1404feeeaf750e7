// The lane walk of a scene whose top level is one node over a single instance (programs built
// with TraceSingleInstance): a compute thread traces several rays one after another, the
// instance's record and the root's boxes read once for all of them. The software driver runs a
// group of lanes in step and keeps a loop going while any lane needs another round, so the
// lanes trace their k-th rays together and wait for the group's longest walk among them; that
// pays when the lanes' k-th rays are alike (neighbouring origins, one direction), since their
// walks then visit nearly the same nodes, one after another, from the same cache lines. Each ray
// is walked exactly as traceRay walks it (the root's boxes, then the instance's nodes in the
// same order, the same nearest or first hit), so its result is the same bits.
//
// Use, in a compute program's body:
//   #include "generic/traceRayLanes.h"        declares the walk's variables
//   TRACE_LANES_START(origin, direction, tmin, tmax)   a lane's next ray; walking says whether
//                                                 it enters the instance
//   #include "generic/traceRayLanesWalk.h"    walks the ray to its end
// After the walk the lane has its ray's result: found, r_hit (r_best its distance).

  // The scene as traceRay meets it at its first top-level step: the root's leaf children and
  // their instance masks, and the instance's record.
  uint laneNodeCount;
  uint laneNodeStride;
  RT_TopLevelBVH.GetDimensions(laneNodeCount, laneNodeStride);
  TraceBVHNode laneRoot = traceLoadTopLevelNode(0u);
  uint laneInstance0 = laneRoot.codeIndex.x != TRACE_INTERIOR_NODE ? laneRoot.codeIndex.z : 0u;
  uint laneInstance1 = laneRoot.codeIndex.y != TRACE_INTERIOR_NODE ? laneRoot.codeIndex.w : 0u;
  bool laneLeaf0 = laneRoot.codeIndex.x != TRACE_INTERIOR_NODE &&
                   (traceInstanceMask(RT_MeshRefTexels[laneInstance0 * 4u + 3u].w) & TRACE_MASK_ALL) != 0u;
  bool laneLeaf1 = laneRoot.codeIndex.y != TRACE_INTERIOR_NODE &&
                   (traceInstanceMask(RT_MeshRefTexels[laneInstance1 * 4u + 3u].w) & TRACE_MASK_ALL) != 0u;
  uint p_instance = laneLeaf0 ? laneInstance0 : laneInstance1;
  uint p_firstRef = laneLeaf0 ? laneRoot.codeIndex.x : laneRoot.codeIndex.y;
  TraceInstanceRecord laneRecord = traceLoadInstance(p_instance);
  float3 laneC0 = laneRecord.r0.xyz;
  float3 laneC1 = float3(laneRecord.r0.w, laneRecord.r1.xy);
  float3 laneC2 = float3(laneRecord.r1.zw, laneRecord.r2.x);
  float3 laneTr = laneRecord.r2.yzw;
  uint firstNode = laneRecord.offsets.x;
  uint firstVertex = laneRecord.offsets.y;
  uint firstTriangle = laneRecord.offsets.z / 3u;
  uint flags = laneRecord.offsets.w;
#ifdef TraceCullBackFaces
  bool cull = (flags & 0x10u) != 0u;
#else
  bool cull = false;
#endif
  // Each lane's ray (world and instance space), whether it is still walking and the walk's place.
  float3 p_origin = float3(0.0, 0.0, 0.0);
  float3 p_direction = float3(0.0, 0.0, 1.0);
  float p_tmin = 0.0;
  float3 o = p_origin;
  float3 d = p_direction;
  float3 inv = p_direction;
  float r_best = 0.0;
  bool found = false;
  TraceHit r_hit = traceMissed();
  uint stack[TRACE_STACK_SIZE + 1];
  uint sp = 0u;
  uint current = 0u;
  bool walking = false;

// A lane's next ray from p_o along p_d between p_tn and p_tx: the root's boxes as traceRay tests
// them, the ray in the instance's space, the walk from the mesh's root.
#define TRACE_LANES_START(p_o, p_d, p_tn, p_tx)                                                       \
  {                                                                                                  \
    p_origin = p_o;                                                                                  \
    p_direction = p_d;                                                                               \
    p_tmin = p_tn;                                                                                   \
    r_best = p_tx;                                                                                   \
    float2 rootNear_;                                                                                \
    bool2 rootHit_;                                                                                  \
    traceTestChildren(laneRoot, p_origin, traceSafeInverse(p_direction), p_tmin, r_best, rootNear_, rootHit_); \
    o = laneC0 * p_origin.x + laneC1 * p_origin.y + laneC2 * p_origin.z + laneTr;                   \
    d = laneC0 * p_direction.x + laneC1 * p_direction.y + laneC2 * p_direction.z;                   \
    inv = traceSafeInverse(d);                                                                       \
    found = false;                                                                                   \
    r_hit = traceMissed();                                                                           \
    sp = 0u;                                                                                         \
    current = 0u;                                                                                    \
    walking = laneNodeCount != 0u && p_tmin <= r_best && traceOriginUsable(p_origin) &&             \
              ((rootHit_.x && laneLeaf0) || (rootHit_.y && laneLeaf1));                              \
  }
