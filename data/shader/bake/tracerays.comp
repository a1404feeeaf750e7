// Traces the ray of every storage texel against the bake scene (the backend puts its trace
// library in front of this file): a texel without a ray (a zero direction word) and a ray
// that meets nothing get instance 0xFFFFFFFF.
#include "../trace/generic/traceRay.comp"
#include "bakeCommon.h"

uniform int uRayCount;
uniform int uGroupsX;
USE_BUFFER(uint4, bRays);
USE_LOADSTORE_BUFFER(uint4, bHits, 0);

COMPUTE(64, 1, 1)
{
  uint ray = (GROUP_ID.y * uint(uGroupsX) + GROUP_ID.x) * 64u + GROUP_THREAD_ID.x;
  if (ray >= uint(uRayCount)) return;
  uint4 r = bRays[ray];
  TraceHit hit;
  if (r.w != 0u && traceRay(asfloat(r.xyz), 0.0, bakeUnpackDirection(r.w), 1e30, TRACE_MASK_ALL, hit))
    bHits[ray] = uint4(asuint(hit.t), hit.instance, hit.primitive, 0u);
  else
    bHits[ray] = uint4(asuint(-1.0), BAKE_NO_HIT, BAKE_NO_HIT, 0u);
}
