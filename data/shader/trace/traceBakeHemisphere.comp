// Hemisphere bake trace (occlusion-type bakes): one thread per entry of the hemisphere ray list
// (the bake storage's hemisphere rays, bound as bRays; counter word 0). An entry is a surface
// point xyz and the hemisphere's axis (octahedral) in w's bits; an entry whose w is 0 holds no
// hemisphere and is skipped. Each group takes the next run of 64 entries from counter word 1
// (zero at the start of the dispatch), so the entries go to the groups in the order they start;
// the dispatch holds more groups than runs, and a group that finds the runs all taken ends. A
// group traces one run at most, which keeps every wave's loops within what the software driver
// lets one wave run.
//
// Ray k of a texel (k = uRayIndexStart .. uRayIndexStart + uRayCount - 1 of uRayCountTotal)
// takes point k of the two-dimensional Sobol sequence, scrambled by digits drawn from the
// texel's run and uHemisphereSeed (the tile of the bake), and maps it to a cosine-distributed
// direction around the axis (Malley's method: a uniform disc point lifted onto the hemisphere),
// so every texel gets a well-spread, reproducible set of directions. A run is 8 neighbouring
// entries of the list (texels of one row of the tile); its texels share the scrambling, so
// their k-th rays leave nearly the same point in nearly the same direction, and the lanes that
// trace them together walk nearly the same nodes. Every texel's own estimate is as good as with
// a scrambling of its own; only the errors of a run's texels are alike. Each ray is traced
// between uMinDistance and uMaxDistance and weighs max(cos * uCosineScaleBias.x +
// uCosineScaleBias.y, 0).
//
// Visibility (uMeasureDistance 0): a blocked ray sees nothing, an open ray that reaches the
// ground plane y = uFloorHeight within uMaxDistance sees 1 - uFloorOcclusion, any other open
// ray sees 1; the value is the weighted mean seen. With uWriteDirection the weighted mean of
// the open rays' directions (world space, not normalised) goes to yzw, else yzw are 0.
// Distance (uMeasureDistance 1): the value is the weighted mean hit distance, a ray that
// meets nothing adding 0. Visibility bakes are built with TraceAcceptFirstHit (a blocked ray
// stops at the first hit found), distance bakes without it.
//
// The batch's value v is blended into the stored result r as r (1 - uBlend) + v uBlend (the
// first batch, uRayIndexStart 0, replaces it), so the stored result is the running mean over
// the batches traced so far. Load/store 0 is the result buffer, 1 the counters.
//
// With TraceSingleInstance (the backend sets it for scenes whose top level is one node over a
// single instance: the usual bake of one source mesh) a texel's rays go through the lane walk
// (generic/traceRayLanes.h) instead of one traceRay call each, with the same results.
#include "generic/traceRay.comp"
#include "traceCommon.h"

USE_BUFFER(uint4, bRays);
USE_LOADSTORE_BUFFER(float4, bResults, 0);
USE_INTERLOCKED_BUFFER(bCounters, 1);
groupshared uint sRun;
uniform int uRayCount;
uniform int uRayCountTotal;
uniform int uRayIndexStart;
uniform float uMinDistance;
uniform float uMaxDistance;
uniform float uFloorOcclusion;
uniform float uFloorHeight;
uniform float2 uCosineScaleBias;
uniform float uBlend;
uniform int uWriteDirection;
uniform int uMeasureDistance;
uniform int uHemisphereSeed;

#define TRACE_HEMISPHERE_RUN_SHIFT 3u  // runs of 8 entries

// The second dimension of the Sobol sequence (the first is the bit-reversed index).
uint traceSobol2(uint p_index)
{
  uint result = 0u;
  for (uint v = 0x80000000u; p_index != 0u; p_index >>= 1u, v ^= v >> 1u)
    if ((p_index & 1u) != 0u) result ^= v;
  return result;
}

// Direction of ray k of the texel (axis n, tangents tx and tz) and its cosine to the axis.
float3 traceHemisphereDirection(uint p_k, float3 p_tx, float3 p_n, float3 p_tz, uint p_scrambleU, uint p_scrambleV,
                                out float r_cosTheta)
{
  float u = float((reversebits(p_k) ^ p_scrambleU) >> 8) / 16777216.0;
  float v = float((traceSobol2(p_k) ^ p_scrambleV) >> 8) / 16777216.0;
  float radius = sqrt(u);
  float phi = 6.28318530718 * v;
  r_cosTheta = sqrt(max(1.0 - u, 0.0));
  return normalize(p_tx * (radius * cos(phi)) + p_n * r_cosTheta + p_tz * (radius * sin(phi)));
}

// Adds a traced ray (blocked at p_t or open along p_d) of weight p_weight to the texel's sums.
void traceHemisphereRecord(bool p_blocked, float p_t, float3 p_d, float p_weight, float3 p_origin, inout float r_value,
                           inout float r_total, inout float3 r_open)
{
  r_total += p_weight;
  if (uMeasureDistance != 0) {
    if (p_blocked) r_value += p_weight * p_t;
    return;
  }
  float seen = p_blocked ? 0.0 : 1.0;
  if (!p_blocked && uFloorOcclusion > 0.0 && p_d.y < 0.0) {
    float toFloor = (uFloorHeight - p_origin.y) / p_d.y;
    if (toFloor >= 0.0 && toFloor <= uMaxDistance) seen = 1.0 - uFloorOcclusion;
  }
  r_value += p_weight * seen;
  if (!p_blocked) r_open += p_d * p_weight;
}

COMPUTE(64, 1, 1)
{
  uint rayCount = interlockedLoad(bCounters, 0u);
  if (GROUP_INDEX == 0u) {
    uint run;
    interlockedAdd(bCounters, 1u, 1u, run);
    sRun = run;
  }
  GroupMemoryBarrierWithGroupSync();
  uint index = sRun * 64u + GROUP_INDEX;
  uint count;
  uint stride;
  bRays.GetDimensions(count, stride);
  if (index >= rayCount || index >= count) return;
  uint4 ray = bRays[index];
  if (ray.w == 0u) return;
  float3 origin = asfloat(ray.xyz);
  float3 n = traceOctDecode(ray.w);
  float3 up = abs(n.z) < 0.999 ? float3(0.0, 0.0, 1.0) : float3(1.0, 0.0, 0.0);
  float3 tx = normalize(cross(up, n));
  float3 tz = cross(tx, n);
  uint seed = traceHash(uint(uHemisphereSeed) * 0x9e3779b9u + 0x85ebca6bu);
  uint scrambleU = traceHash((index >> TRACE_HEMISPHERE_RUN_SHIFT) ^ seed);
  uint scrambleV = traceHash(scrambleU ^ 0x68bc21ebu);
  float value = 0.0;
  float total = 0.0;
  float3 open = float3(0.0, 0.0, 0.0);
#ifdef TraceSingleInstance
#include "generic/traceRayLanes.h"
#endif
  for (int i = 0; i < uRayCount; ++i) {
    float cosTheta;
    float3 d = traceHemisphereDirection(uint(uRayIndexStart + i), tx, n, tz, scrambleU, scrambleV, cosTheta);
    float weight = max(cosTheta * uCosineScaleBias.x + uCosineScaleBias.y, 0.0);
#ifdef TraceSingleInstance
    TRACE_LANES_START(origin, d, uMinDistance, uMaxDistance)
#include "generic/traceRayLanesWalk.h"
    traceHemisphereRecord(found, r_best, d, weight, origin, value, total, open);
#else
    TraceHit hit;
    bool blocked = traceRay(origin, uMinDistance, d, uMaxDistance, TRACE_MASK_ALL, hit);
    traceHemisphereRecord(blocked, hit.t, d, weight, origin, value, total, open);
#endif
  }
  float4 batch = float4(uMeasureDistance != 0 ? 0.0 : 1.0, 0.0, 0.0, 0.0);
  if (total > 0.0) {
    batch.x = value / total;
    batch.yzw = open / total;
  }
  float4 stored = bResults[index];
  float4 result = uRayIndexStart == 0 ? batch : stored * (1.0 - uBlend) + batch * uBlend;
  if (uWriteDirection == 0) result.yzw = float3(0.0, 0.0, 0.0);
  bResults[index] = result;
}
