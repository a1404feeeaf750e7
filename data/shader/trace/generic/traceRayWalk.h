// One walk of an instance's mesh BVH, the body of traceInstance (generic/traceRay.comp), which
// includes it twice: TRACE_LOAD_NODE(i) reads mesh node i. It keeps the node it visits next in a
// register and only the farther child of a node whose two children are entered on the stack, so
// most steps neither push nor pop.
{
  uint stack[TRACE_STACK_SIZE];
  uint sp = 0u;
  uint current = 0u;
  for (;;) {
    TraceBVHNode node = TRACE_LOAD_NODE(firstNode + current);
    float2 nearT;
    bool2 hitChild;
    traceTestChildren(node, o, inv, p_tmin, r_best, nearT, hitChild);
    [unroll] for (uint c = 0u; c < 2u; ++c) {
      uint code = node.codeIndex[c];
      if (!hitChild[c] || code == TRACE_INTERIOR_NODE) continue;
      uint index = node.codeIndex[2u + c];
      uint3 corners = RT_Indices.Load3((firstIndex + index * 3u) * 4u);
      float3 v0 = RT_Vertices[firstVertex + corners.x].xyz;
      float3 e1 = RT_Vertices[firstVertex + corners.y].xyz - v0;
      float3 e2 = RT_Vertices[firstVertex + corners.z].xyz - v0;
      float3 pv = cross(d, e2);
      float det = dot(e1, pv);
      if (cull ? det <= 0.0 : det == 0.0) continue;
      float invDet = 1.0 / det;
      float3 s = o - v0;
      float u = dot(s, pv) * invDet;
      if (u < 0.0 || u > 1.0) continue;
      float3 q = cross(s, e1);
      float v = dot(d, q) * invDet;
      if (v < 0.0 || u + v > 1.0) continue;
      float t = dot(e2, q) * invDet;
      if (t < p_tmin || t > r_best) continue;
#ifdef TraceTransparency
      if ((flags & 0x01u) == 0u && traceTransparentPass(p_firstRef + code, firstVertex, corners, float2(u, v),
                                                       p_origin + p_direction * t))
        continue;
#endif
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
      return true;
#endif
    }
    TRACE_NEXT_NODE(node, nearT, hitChild, stack, sp, current)
  }
}
