// Writes a traced hit into the hit list: the hit record of slot p_slot and the geometry as the
// slot's object index (bHitsOut and bObjectIndicesOut are declared by the including program).
#ifndef TRACE_WRITE_HIT_H
#define TRACE_WRITE_HIT_H

// The ray's hit as a hit record: position, geometric normal, direction, texture coordinate.
void traceWriteHit(uint p_slot, TraceRayRecord p_ray, TraceHit p_hit)
{
  uint4 record = RT_BVHMeshRefs[p_hit.instance].offsets;
  uint base = record.z + p_hit.primitive * 3u;
  uint3 corners = RT_Indices.Load3(base * 4u);
  float4 v0 = RT_Vertices[record.y + corners.x];
  float4 v1 = RT_Vertices[record.y + corners.y];
  float4 v2 = RT_Vertices[record.y + corners.z];
  float3 position = p_ray.origin + p_ray.direction * p_hit.t;
  // The normal in world space: the local normal through the inverse transform's transpose.
  TraceInstanceRecord inst = RT_BVHMeshRefs[p_hit.instance];
  float3 c0 = inst.r0.xyz;
  float3 c1 = float3(inst.r0.w, inst.r1.xy);
  float3 c2 = float3(inst.r1.zw, inst.r2.x);
  float3 local = cross(v1.xyz - v0.xyz, v2.xyz - v0.xyz);
  float3 normal = normalize(float3(dot(c0, local), dot(c1, local), dot(c2, local)));
  float w = 1.0 - p_hit.barycentrics.x - p_hit.barycentrics.y;
  float2 uv = traceUnpackHalf2(asuint(v0.w)) * w + traceUnpackHalf2(asuint(v1.w)) * p_hit.barycentrics.x +
              traceUnpackHalf2(asuint(v2.w)) * p_hit.barycentrics.y;
  bHitsOut[p_slot * 2u] = uint4(asuint(position), p_ray.pixel);
  bHitsOut[p_slot * 2u + 1u] = uint4(traceOctEncode(normal), traceOctEncode(p_ray.direction), tracePackHalf2(uv),
                                     p_hit.frontFace ? 1u : 0u);
  bObjectIndicesOut[p_slot] = p_hit.geometry;
}

#endif
