// Indirect trace: one thread per ray of the indirect list (counter word 8). A hit goes to the
// hit list (counter word 12, reset before this trace) with the geometry as its object index; a
// miss adds the ray's contribution (the sky along the ray times the path's throughput). With
// TraceHitList the rays' hits come from the backend's hit list instead of a walk
// (traceHitList.h). Load/store: 0 counters, 1 object indices, 2 hits, 3 radiance.
#include "generic/traceRay.comp"
#include "traceCommon.h"
#define TRACE_RADIANCE_SLOT 3
#include "traceRadiance.h"

USE_INTERLOCKED_BUFFER(bCountersOut, 0);
#if defined(TypedObjectIndexStore8) || defined(TypedObjectIndexStore16)
USE_LOADSTORE_TYPEDBUFFER(uint, bObjectIndicesOut, 1);
#else
USE_LOADSTORE_BUFFER(uint, bObjectIndicesOut, 1);
#endif
USE_LOADSTORE_BUFFER(uint4, bHitsOut, 2);
USE_BUFFER(uint4, bIndirectRays);
#ifdef TRACE_INDIRECT_VOLUMETRIC
USE_BUFFER(float4, bPathState);
USE_RAWBUFFER(bScatterMask);
#endif
uniform int uRTBufferStride;
uniform int uRTWidth;
uniform int uNoiseSeed;

#include "traceWriteHit.h"
#ifdef TraceHitList
#include "traceHitList.h"
#endif

COMPUTE(64, 1, 1)
{
  uint rayCount = interlockedLoad(bCountersOut, TRACE_COUNTER_INDIRECT);
  uint index = traceSpreadIndex(GROUP_ID, GROUP_INDEX, rayCount);
  if (index >= rayCount || index >= uint(uRTBufferStride)) return;
  TraceRayRecord ray = traceUnpackRay(bIndirectRays[index * 2u], bIndirectRays[index * 2u + 1u]);
  TraceHit hit;
#ifdef TraceHitList
  if (traceListedHit(index, hit)) {
#else
  if (traceRay(ray.origin, 0.0, ray.direction, ray.tmax, TRACE_MASK_ALL, hit)) {
#endif
    uint slot;
    interlockedAdd(bCountersOut, TRACE_COUNTER_HIT, 1u, slot);
    traceWriteHit(slot, ray, hit);
    // A shadow catcher's ray counts where it is blocked, every other where it is not.
    if ((ray.flags & TRACE_RAY_ALPHA) != 0u) traceAddRayRadiance(ray, uint(uRTWidth));
  } else if ((ray.flags & TRACE_RAY_ALPHA) == 0u) {
    traceAddRayRadiance(ray, uint(uRTWidth));
  }
}
