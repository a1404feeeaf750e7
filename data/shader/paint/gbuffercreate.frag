// G-buffer creation, pixel stage: the normal and the tangent, orthogonalised against it when
// uTangentParams.x is set (the per-vertex frames of those conventions are orthogonal, so the
// texel keeps them so), normalised first when uTangentParams.z is set (per-pixel Mikk frames
// are interpolated unnormalised), octahedral-encoded; the covered flag in the second target.
#include "gbuffercommon.h"

uniform float3 uTangentParams;

BEGIN_PARAMS
  INPUT0(float3, inNormal)
  INPUT1(float3, inTangent)
  OUTPUT_COLOR0(float4)
  OUTPUT_COLOR1(float4)
END_PARAMS
{
  float3 n = inNormal;
  float nl = length(n);
  n = nl > 1e-20 ? n / nl : float3(0.0, 0.0, 1.0);
  float3 t = inTangent;
  if (uTangentParams.z > 0.5) t = length(t) > 1e-20 ? normalize(t) : t;
  if (uTangentParams.x > 0.5) t -= n * dot(n, t);
  float tl = length(t);
  if (!(tl > 1e-12)) {
    // No usable tangent: any direction orthogonal to the normal.
    t = abs(n.x) < 0.9 ? cross(n, float3(1.0, 0.0, 0.0)) : cross(n, float3(0.0, 1.0, 0.0));
    tl = length(t);
  }
  t /= tl;
  OUT_COLOR0 = float4(gbufferEncodeOct(n), gbufferEncodeOct(t));
  OUT_COLOR1 = float4(GBUFFER_FLAG_COVERED, 0.0, 0.0, 0.0);
}
