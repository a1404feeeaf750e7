// Texture-bake primary hits: the camera trace's place in a light bake. One thread per texel of
// the bake storage copies the texel's surface hit, written by the baker's intersection step,
// into the hit list (counter word 12) with its lighting-scene number as object index, and
// starts the texel's radiance (each of its channels) at (0, 0, 0, 1); a texel without a hit gets (0, 0, 0, 0), so the
// tone-mapped map keeps it empty. The hit records are read again every sample: the bounces
// overwrite the hit list, never the baker's buffers.
// Baker buffers, one entry per texel: bBakeHitObjects (lighting-scene number + 1, 0 no hit),
// bBakeHitPositions (world position xyz, the texel), bBakeHitFrames (normal, direction,
// texture coordinate, flags) in the hit-list layout of traceCommon.h.
// Load/store: 0 counters, 1 object indices, 2 hits, 3 radiance.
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
USE_BUFFER(uint, bBakeHitObjects);
USE_BUFFER(uint4, bBakeHitPositions);
USE_BUFFER(uint4, bBakeHitFrames);

uniform int2 uScreenSize;
// 2 when the frame keeps a second radiance channel (the indirect-only views): it starts the same.
uniform int uRadianceChannelCount;

void bakeStartRadiance(uint p_texel, float4 p_value)
{
  traceStoreRadiance(p_texel, uint(uScreenSize.x), p_value);
  if (uRadianceChannelCount < 2) return;
#ifdef RT_RADIANCE_TEXTURE
  tRadianceOut[uint3(p_texel % uint(uScreenSize.x), p_texel / uint(uScreenSize.x), 1u)] = p_value;
#else
  bRadianceOut[uint(uRadianceStride.x) + p_texel] = uint2(f32tof16(p_value.x) | (f32tof16(p_value.y) << 16),
                                                          f32tof16(p_value.z) | (f32tof16(p_value.w) << 16));
#endif
}

COMPUTE(8, 8, 1)
{
  uint2 p = DISPATCH_THREAD_ID.xy;
  if (p.x >= uint(uScreenSize.x) || p.y >= uint(uScreenSize.y)) return;
  uint texel = p.y * uint(uScreenSize.x) + p.x;
  uint object = bBakeHitObjects[texel];
  if (object == 0u) {
    bakeStartRadiance(texel, float4(0.0, 0.0, 0.0, 0.0));
    return;
  }
  uint slot;
  interlockedAdd(bCountersOut, TRACE_COUNTER_HIT, 1u, slot);
  uint4 position = bBakeHitPositions[texel];
  bHitsOut[slot * 2u] = uint4(position.xyz, texel);
  bHitsOut[slot * 2u + 1u] = bBakeHitFrames[texel];
  bObjectIndicesOut[slot] = object - 1u;
  bakeStartRadiance(texel, float4(0.0, 0.0, 0.0, 1.0));
}
