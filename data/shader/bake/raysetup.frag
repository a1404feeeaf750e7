// One ray per covered texel, written by the texel's last (or, without the stencil count, its
// first) destination triangle: from the destination surface pushed out along its cage normal
// (the smoothed normal with Smooth Cage, else the normal) by the offset range and the painted
// offset mask (or from the custom cage position), pointing back into the surface. The index target marks the texel covered. The ray buffer is the output's
// first load/store target (register u1, after the index target), written through its typed
// view with BAKE_TRACE_TEXELS (a typed store costs the software driver far less than a
// storage-buffer one).
//
// With BAKE_NEUTRAL_MASKS no brush mask is bound and the offset and skew masks are the neutral
// one-texel textures: their values come as uniforms instead of a sample per texel.
#include "bakeCommon.h"

uniform int uRowWidth;
uniform float2 uTraceOffsetRange;
uniform float uTraceDirScale;
uniform float uTraceBias;
uniform int uUsingCustomCage;
#ifdef BAKE_NEUTRAL_MASKS
uniform float uTraceOffsetMaskValue;
uniform float uTraceDirectionMaskValue;
#else
USE_TEXTURE2D(uBrushMask);
USE_TEXTURE2D(tTraceOffsetMask);
USE_TEXTURE2D(tTraceDirectionMask);
#endif
USE_BUFFER(float4, bCustomOffset);
#ifdef BAKE_TRACE_TEXELS
USE_LOADSTORE_TYPEDBUFFER(uint4, bRays, 1);
#else
USE_LOADSTORE_BUFFER(uint4, bRays, 1);
#endif

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT1(float3, inNormal)
  INPUT2(float4, inTangent)
  INPUT3(float2, inTexCoord)
  INPUT4(float3, inCageNormal)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  uint texel = bakeTexelIndex(IN_POSITION, uRowWidth);
  float3 n = normalize(inNormal);
  // A smoothed cage runs continuously over hard edges, where the normals split.
  float3 cageNormal = length(inCageNormal) > 1e-12 ? normalize(inCageNormal) : n;
#ifdef BAKE_NEUTRAL_MASKS
  float offsetMask = uTraceOffsetMaskValue;
  float skew = uTraceDirectionMaskValue;
#else
  float2 uv = inTexCoord;
  if (bakeSampleTopClamped(uBrushMask, uv).x <= 0.0) discard;
  float offsetMask = bakeSampleTopClamped(tTraceOffsetMask, uv).x;
  float skew = bakeSampleTopClamped(tTraceDirectionMask, uv).x;
#endif
  float3 origin;
  float3 direction;
  if (uUsingCustomCage != 0)
  {
    origin = bCustomOffset[texel].xyz;
    float3 toSurface = inPosition - origin;
    float len = length(toSurface);
    direction = len > 1e-12 ? toSurface / len : -n;
  }
  else
  {
    // The neutral mask (one half) gives the group's offset; painting scales it, never below
    // the minimum.
    float offset = max(uTraceOffsetRange.x, uTraceOffsetRange.y * 2.0 * offsetMask);
    origin = inPosition + cageNormal * offset;
    direction = -cageNormal;
  }
  // The skew mask leans the direction from the surface normal (0) towards the cage's own
  // direction (1).
  direction = normalize(lerp(-n, direction, saturate(skew)));
  direction *= uTraceDirScale;
  origin += direction * uTraceBias;
  bRays[texel] = uint4(asuint(origin), bakePackRayDirection(direction));
  OUT_COLOR0 = float4(1.0, 0.0, 0.0, 1.0);
}
