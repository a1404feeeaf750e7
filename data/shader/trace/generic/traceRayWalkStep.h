// One step of a mesh walk (generic/traceRayWalk.h and the bake's lane walk include it in their
// loops): visits node `current` of the mesh at firstNode, moves `current` on to the next node
// and tests the visited node's entered leaves' triangles. It works on the includer's variables:
// the ray in the instance's space (o, d, inv), p_tmin and the nearest distance so far r_best,
// the instance's firstVertex, firstTriangle, flags and cull, the world ray (p_origin,
// p_direction) and p_firstRef for transparency, the walk's stack, sp and current, and writes a
// hit to r_hit and found. TRACE_LOAD_NODE(i) reads mesh node i; TRACE_WALK_FIRST_HIT runs after
// an accepted hit with TraceAcceptFirstHit, TRACE_WALK_EMPTY after the triangles of a node that
// left the stack empty.
// The next node depends only on the node's boxes, so it is chosen before the triangles are
// tested: the node's boxes, codes and distances are then dead during the triangle test, where
// the fetch helper calls would otherwise spill and reload them. The walk visits and tests in the
// same order as testing first, so every hit is the same bits.
{
  bool walkEmpty = false;
  TraceBVHNode node = TRACE_LOAD_NODE(firstNode + current);
  float2 nearT;
  bool2 hitChild;
  traceTestChildren(node, o, inv, p_tmin, r_best, nearT, hitChild);
  bool leaf0 = hitChild.x && node.codeIndex.x != TRACE_INTERIOR_NODE;
  bool leaf1 = hitChild.y && node.codeIndex.y != TRACE_INTERIOR_NODE;
  uint4 leafCodeIndex = node.codeIndex;
  TRACE_NEXT_NODE(node, nearT, hitChild, stack, sp, current, walkEmpty = true)
  for (;;) {
    bool leaf = leaf0 || leaf1;
    uint code = leaf0 ? leafCodeIndex.x : leafCodeIndex.y;
    uint index = leaf ? (leaf0 ? leafCodeIndex.z : leafCodeIndex.w) : 0u;
    if (leaf0) leaf0 = false;  // the first child's triangle is tested now, the second's next
    else leaf1 = false;
    uint3 corners = traceLoadCorners(firstTriangle + index);
    float3 v0 = asfloat(RT_VertexTexels[firstVertex + corners.x].xyz);
    float3 e1 = asfloat(RT_VertexTexels[firstVertex + corners.y].xyz) - v0;
    float3 e2 = asfloat(RT_VertexTexels[firstVertex + corners.z].xyz) - v0;
    float3 pv = cross(d, e2);
    float det = dot(e1, pv);
    float invDet = 1.0 / det;
    float3 s = o - v0;
    float u = dot(s, pv) * invDet;
    float3 q = cross(s, e1);
    float v = dot(d, q) * invDet;
    float t = dot(e2, q) * invDet;
    bool accept = leaf && !(cull ? det <= 0.0 : det == 0.0) && !(u < 0.0 || u > 1.0) &&
                  !(v < 0.0 || u + v > 1.0) && !(t < p_tmin || t > r_best);
#ifdef TraceTransparency
    if (accept && (flags & 0x01u) == 0u && traceTransparentPass(p_firstRef + code, firstVertex, corners, float2(u, v),
                                                               p_origin + p_direction * t))
      accept = false;
#endif
    if (accept) {
      r_best = t;
      r_hit.t = t;
      r_hit.instance = p_instance;
      r_hit.geometry = p_firstRef + code;
      r_hit.submesh = code;
      r_hit.primitive = index;
      r_hit.barycentrics = float2(u, v);
      r_hit.frontFace = det > 0.0;
      found = true;
#ifdef TraceAcceptFirstHit
      TRACE_WALK_FIRST_HIT;
#endif
    }
    if (!leaf0 && !leaf1) break;
  }
  if (walkEmpty) TRACE_WALK_EMPTY;
}
