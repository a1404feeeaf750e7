// Direct traces (light rays and scattering rays): one thread per ray of the list the counter at
// uRTCounterOffset counts. A ray nothing blocks before its end adds its contribution to its
// pixel's radiance (a shadow catcher's ray: one that is blocked). With TraceHitList the rays' hits come from the backend's hit list instead of
// a walk (traceHitList.h). Load/store 0 is the radiance.
#include "generic/traceRay.comp"
#include "traceCommon.h"
#define TRACE_RADIANCE_SLOT 0
#include "traceRadiance.h"

USE_RAWBUFFER(bCounters);
USE_BUFFER(uint4, bDirectRays);
uniform int uRTCounterOffset;
uniform int uRTBufferStride;
uniform int uRTWidth;
uniform int uNoiseSeed;
#ifdef TraceHitList
#include "traceHitList.h"
#endif

COMPUTE(64, 1, 1)
{
  uint rayCount = rawLoad(bCounters, uint(uRTCounterOffset));
  uint index = traceSpreadIndex(GROUP_ID, GROUP_INDEX, rayCount);
  if (index >= rayCount || index >= uint(uRTBufferStride)) return;
  TraceRayRecord ray = traceUnpackRay(bDirectRays[index * 2u], bDirectRays[index * 2u + 1u]);
  TraceHit hit;
#ifdef TraceHitList
  bool blocked = traceListedHit(index, hit);
#else
  // Light rays meet only the instances that cast shadows; scattering rays meet every one.
  uint mask = uRTCounterOffset == int(TRACE_COUNTER_LIGHT) ? TRACE_MASK_SHADOW : TRACE_MASK_ALL;
  bool blocked = traceRay(ray.origin, 0.0, ray.direction, ray.tmax, mask, hit);
#endif
  // A shadow catcher's ray counts where it is blocked, every other where it is not.
  if (blocked == ((ray.flags & TRACE_RAY_ALPHA) != 0u)) traceAddRayRadiance(ray, uint(uRTWidth));
}
