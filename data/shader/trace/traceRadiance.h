// Read-modify-write of a pixel's radiance (channel 0) through load/store attachment
// TRACE_RADIANCE_SLOT: a texture array with RT_RADIANCE_TEXTURE, else a buffer of half-float
// RGBA texels. Each trace writes a pixel from one thread only, so no atomics are needed.
#ifndef TRACE_RADIANCE_H
#define TRACE_RADIANCE_H
#include "traceCommon.h"

#ifdef RT_RADIANCE_TEXTURE
RWTexture2DArray<float4> tRadianceOut : TRACE_UAV(TRACE_RADIANCE_SLOT);
#else
RWStructuredBuffer<uint2> bRadianceOut : TRACE_UAV(TRACE_RADIANCE_SLOT);
uniform int2 uRadianceStride;
#endif

float4 traceLoadRadiance(uint p_pixel, uint p_width)
{
#ifdef RT_RADIANCE_TEXTURE
  return tRadianceOut[uint3(p_pixel % p_width, p_pixel / p_width, 0u)];
#else
  uint2 packed = bRadianceOut[p_pixel];
  return float4(f16tof32(packed.x), f16tof32(packed.x >> 16), f16tof32(packed.y), f16tof32(packed.y >> 16));
#endif
}

void traceStoreRadiance(uint p_pixel, uint p_width, float4 p_value)
{
#ifdef RT_RADIANCE_TEXTURE
  tRadianceOut[uint3(p_pixel % p_width, p_pixel / p_width, 0u)] = p_value;
#else
  bRadianceOut[p_pixel] = uint2(f32tof16(p_value.x) | (f32tof16(p_value.y) << 16),
                                f32tof16(p_value.z) | (f32tof16(p_value.w) << 16));
#endif
}

// A contribution that is not a number or infinite (a broken path) is left out; one past the
// half-float range (a very bright light), and the sum, saturate at 65504 as the half-float
// targets do, so that the pixel shows white rather than losing the light.
void traceAddRadiance(uint p_pixel, uint p_width, float3 p_value)
{
  if (!all(p_value == p_value) || any(abs(p_value) > 3.4028235e38)) return;
  float3 limit = float3(65504.0, 65504.0, 65504.0);
  float4 current = traceLoadRadiance(p_pixel, p_width);
  float3 sum = clamp(current.rgb + clamp(p_value, -limit, limit), -limit, limit);
  traceStoreRadiance(p_pixel, p_width, float4(sum, current.a));
}

// What a ray adds: its contribution to the colour, or for a shadow catcher's ray
// (TRACE_RAY_ALPHA), which counts where it is blocked, its share w (its first channel) of what
// the pixel shows: the alpha grows by w and the colour, what lies behind the catcher times what
// is left of its 1 - alpha, loses as much.
void traceAddRayRadiance(TraceRayRecord p_ray, uint p_width)
{
  if ((p_ray.flags & TRACE_RAY_ALPHA) == 0u) {
    traceAddRadiance(p_ray.pixel, p_width, p_ray.contribution);
    return;
  }
  float share = p_ray.contribution.r;
  if (!(share == share) || share <= 0.0) return;
  float4 current = traceLoadRadiance(p_ray.pixel, p_width);
  float left = 1.0 - current.a;
  float kept = left > 1e-6 ? saturate((left - share) / left) : 0.0;
  traceStoreRadiance(p_ray.pixel, p_width, float4(current.rgb * kept, min(current.a + share, 1.0)));
}

#endif
