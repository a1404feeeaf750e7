// STAND-IN for the trace backend's ray include, until the ray tracer exists: the same entry
// point, answering that nothing is ever hit. Shaders that trace compile against it but never
// run (no backend is ever set).
#ifndef TRACE_STAND_IN_H
#define TRACE_STAND_IN_H

// Whether a ray from p_origin along p_direction hits anything within p_maxDistance; the hit's
// distance in r_distance.
bool traceOcclusion(float3 p_origin, float3 p_direction, float p_maxDistance, out float r_distance)
{
  r_distance = p_maxDistance;
  return false;
}

#endif
