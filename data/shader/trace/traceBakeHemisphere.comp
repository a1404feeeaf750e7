// Hemisphere bake trace (occlusion-type bakes): one thread per ray of the bake list (counter
// word 0); a ray is its surface point xyz and its normal (octahedral) in w's bits. From each
// point uRayCount directions of the direction table (entries uRayIndexStart.., around +Y,
// turned into the normal's frame) are traced between uMinDistance and uMaxDistance, each
// weighted by cos * uCosineScaleBias.x + uCosineScaleBias.y; a blocked direction sees
// uFloorOcclusion of the light instead of all of it. The result at the ray's index:
//   x  the weighted visibility of these rays, blended with the stored value:
//      stored * uBlend + new * (1 - uBlend)
//   yzw  with uWriteDirection the mean unblocked direction (blended likewise), else kept
// uRayCountTotal is the number of rays all passes of the bake together trace.
// Load/store 0 is the result buffer.
#include "generic/traceRay.comp"
#include "traceCommon.h"

USE_BUFFER(float4, bRays);
USE_RAWBUFFER(bCount);
USE_BUFFER(float4, bDirections);
USE_LOADSTORE_BUFFER(float4, bResults, 0);
uniform int uRayCount;
uniform int uRayCountTotal;
uniform int uRayIndexStart;
uniform float uMinDistance;
uniform float uMaxDistance;
uniform float uFloorOcclusion;
uniform float2 uCosineScaleBias;
uniform float uBlend;
uniform int uWriteDirection;

COMPUTE(64, 1, 1)
{
  uint index = DISPATCH_THREAD_ID.x;
  uint count;
  uint stride;
  bRays.GetDimensions(count, stride);
  if (index >= rawLoad(bCount, 0u) || index >= count) return;
  float4 ray = bRays[index];
  float3 n = traceOctDecode(asuint(ray.w));
  float3 up = abs(n.z) < 0.999 ? float3(0.0, 0.0, 1.0) : float3(1.0, 0.0, 0.0);
  float3 tx = normalize(cross(up, n));
  float3 tz = cross(tx, n);
  float visible = 0.0;
  float total = 0.0;
  float3 bent = float3(0.0, 0.0, 0.0);
  uint directions;
  bDirections.GetDimensions(directions, stride);
  for (int i = 0; i < uRayCount; ++i) {
    float3 t = bDirections[uint(uRayIndexStart + i) % max(directions, 1u)].xyz;
    float3 d = normalize(tx * t.x + n * t.y + tz * t.z);
    float weight = max(t.y * uCosineScaleBias.x + uCosineScaleBias.y, 0.0);
    TraceHit hit;
    bool blocked = traceRay(ray.xyz + n * uMinDistance, 0.0, d, max(uMaxDistance - uMinDistance, 0.0), TRACE_MASK_ALL, hit);
    float seen = blocked ? uFloorOcclusion : 1.0;
    visible += seen * weight;
    total += weight;
    if (!blocked) bent += d;
  }
  float value = total > 0.0 ? visible / total : 1.0;
  float4 stored = bResults[index];
  float4 result = stored;
  result.x = stored.x * uBlend + value * (1.0 - uBlend);
  if (uWriteDirection != 0) {
    float3 direction = dot(bent, bent) > 0.0 ? normalize(bent) : n;
    result.yzw = stored.yzw * uBlend + direction * (1.0 - uBlend);
  }
  bResults[index] = result;
}
