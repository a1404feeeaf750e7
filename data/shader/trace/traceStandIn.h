// STAND-IN for the trace backend's ray include where no trace library was put in front of the
// shader (no backend is set): the same entry point, answering that nothing is ever hit.
#ifndef TRACE_STAND_IN_H
#define TRACE_STAND_IN_H
#ifndef TRACE_RAY_LIBRARY

// Whether a ray from p_origin along p_direction hits anything within p_maxDistance; the hit's
// distance in r_distance.
bool traceOcclusion(float3 p_origin, float3 p_direction, float p_maxDistance, out float r_distance)
{
  r_distance = p_maxDistance;
  return false;
}

#endif
#endif
