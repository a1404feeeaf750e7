// One thread per ray through the trace library (kvtool trace rays). bRays holds two float4 per
// ray: origin and tmin, direction and tmax. bHits gets per ray t, instance, sub-mesh within the
// instance and triangle; a miss is t = -1 with three 0xFFFFFFFF.
// The backend puts its trace library in front of this file; the include makes the file whole on
// its own as well (the library's guard keeps one copy).
#include "../trace/generic/traceRay.comp"
#include "../trace/traceSpread.h"

uniform int uRayCount;
USE_BUFFER(float4, bRays);
USE_LOADSTORE_BUFFER(uint4, bHits, 0);

COMPUTE(64, 1, 1)
{
  uint ray = traceSpreadIndex(GROUP_ID, GROUP_INDEX, uint(uRayCount));
  if (ray >= uint(uRayCount)) return;
  float4 a = bRays[ray * 2u];
  float4 b = bRays[ray * 2u + 1u];
  TraceHit hit;
  if (traceRay(a.xyz, a.w, b.xyz, b.w, TRACE_MASK_ALL, hit))
    bHits[ray] = uint4(asuint(hit.t), hit.instance, hit.submesh, hit.primitive);
  else
    bHits[ray] = uint4(asuint(-1.0), 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
}
