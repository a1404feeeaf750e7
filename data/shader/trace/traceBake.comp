// Bake trace: one thread per ray of the bake list (counter word 0). A ray is one float4:
// origin xyz and its direction (octahedral) in w's bits, a zero w marking an entry without a
// ray; its result, at the same index, is the hit distance (-1 for a miss or no ray), the
// instance, the triangle and the barycentrics (two halves).
// Load/store 0 is the result buffer.
#include "generic/traceRay.comp"
#include "traceCommon.h"

USE_BUFFER(float4, bRays);
USE_RAWBUFFER(bCount);
USE_LOADSTORE_BUFFER(uint4, bResults, 0);

COMPUTE(64, 1, 1)
{
  uint rayCount = rawLoad(bCount, 0u);
  uint index = traceSpreadIndex(GROUP_ID, GROUP_INDEX, rayCount);
  uint count;
  uint stride;
  bRays.GetDimensions(count, stride);
  if (index >= rayCount || index >= count) return;
  float4 ray = bRays[index];
  TraceHit hit;
  if (asuint(ray.w) != 0u && traceRay(ray.xyz, 0.0, traceOctDecode(asuint(ray.w)), 3.0e38, TRACE_MASK_ALL, hit))
    bResults[index] = uint4(asuint(hit.t), hit.instance, hit.primitive, tracePackHalf2(hit.barycentrics));
  else
    bResults[index] = uint4(asuint(-1.0), 0xFFFFFFFFu, 0xFFFFFFFFu, 0u);
}
