// The bent-normal map from the traced mean unoccluded direction (world space): in the
// destination texel's tangent frame (bitangent sign x (N x T)), or with BENT_NORMAL_WORLDSPACE
// in the destination's object space, each axis times uDstNormalMapFlip, encoded as
// 0.5 + 0.5 n with uDither 8-bit steps of dither. A texel whose rays were all occluded shows
// the destination's own normal.
#include "bakeCommon.h"

uniform float4x4 uModelMatrix;
uniform float uHemisphereOffset;
uniform float3 uDstNormalMapFlip;
uniform float4 uDstNormalMapParams;
uniform float uDither;

float4 bakeResolve(BakeResolveInput p_input)
{
  float3 dn = p_input.destinationNormal;
  float3 d = p_input.result.yzw;
  d = dot(d, d) > 1e-12 ? normalize(d) : dn;
#ifdef BENT_NORMAL_WORLDSPACE
  float3 n = normalize(mul(transpose((float3x3)uModelMatrix), d));
#else
  float3 t = p_input.destinationTangent - dn * dot(dn, p_input.destinationTangent);
  t = dot(t, t) > 1e-16 ? normalize(t) : normalize(cross(abs(dn.x) < 0.9 ? float3(1.0, 0.0, 0.0) : float3(0.0, 1.0, 0.0), dn));
  float3 b = cross(dn, t) * p_input.destinationTangentSign;
  float3 n = normalize(float3(dot(d, t), dot(d, b), dot(d, dn)));
#endif
  return bakeEncodeNormal(n, uDstNormalMapFlip, uDither, p_input.texel, 11u);
}
