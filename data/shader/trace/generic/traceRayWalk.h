// One walk of an instance's mesh BVH, the body of traceInstance (generic/traceRay.comp), which
// includes it with TRACE_LOAD_NODE(i) reading mesh node i. It keeps the node it visits next in a
// register and only the farther child of a node whose two children are entered on the stack, so
// most steps neither push nor pop. The entered leaf children are tested in a loop, the first
// child's triangle before the second's: the software driver runs both sides of a branch anyway
// but leaves a loop once no lane goes round again, so a step tests one triangle per lane and a
// second only when some lane entered two leaves. A lane without an entered leaf reads and tests
// triangle 0 of the mesh and drops the result: a stand-in that stays cached, instead of whatever
// the child's fields point at.
{
  uint stack[TRACE_STACK_SIZE + 1];
  uint sp = 0u;
  uint current = 0u;
  for (;;) {
    TraceBVHNode node = TRACE_LOAD_NODE(firstNode + current);
    float2 nearT;
    bool2 hitChild;
    traceTestChildren(node, o, inv, p_tmin, r_best, nearT, hitChild);
    bool leaf0 = hitChild.x && node.codeIndex.x != TRACE_INTERIOR_NODE;
    bool leaf1 = hitChild.y && node.codeIndex.y != TRACE_INTERIOR_NODE;
    for (;;) {
      bool leaf = leaf0 || leaf1;
      uint code = leaf0 ? node.codeIndex.x : node.codeIndex.y;
      uint index = leaf ? (leaf0 ? node.codeIndex.z : node.codeIndex.w) : 0u;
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
        return true;
#endif
      }
      if (!leaf0 && !leaf1) break;
    }
    TRACE_NEXT_NODE(node, nearT, hitChild, stack, sp, current)
  }
}
