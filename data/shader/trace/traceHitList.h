// The hits of a ray list that the backend traced outside the program (Embree's CPU queries on a
// device that is the CPU itself), two uint4 per ray at the ray's index in bTraceHits:
//   x: distance (negative: nothing was hit), instance, geometry, triangle
//   y: barycentrics of corners 1 and 2 (floats), front face (0 or 1), sub-mesh
// A light ray's record says only whether it is blocked: distance 0 and no instance.
#ifndef TRACE_HIT_LIST_H
#define TRACE_HIT_LIST_H

USE_BUFFER(uint4, bTraceHits);

// The listed hit of ray p_index as traceRay gives it: true and the hit, else false and a miss.
bool traceListedHit(uint p_index, out TraceHit r_hit)
{
  r_hit = traceMissed();
  uint4 a = bTraceHits[p_index * 2u];
  if (!(asfloat(a.x) >= 0.0)) return false;
  uint4 b = bTraceHits[p_index * 2u + 1u];
  r_hit.t = asfloat(a.x);
  r_hit.instance = a.y;
  r_hit.geometry = a.z;
  r_hit.primitive = a.w;
  r_hit.barycentrics = asfloat(b.xy);
  r_hit.frontFace = b.z != 0u;
  r_hit.submesh = b.w;
  return true;
}

#endif
