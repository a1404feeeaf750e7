// The normal pass's shading: the source normal at the hit, bent by the source material's
// normal map, written in the destination texel's tangent frame (target 0; the frame's
// bitangent is sign x (N x T)) and in the destination's object space (target 1), each encoded
// as 0.5 + 0.5 n with its flips, dithered by uDither[map] 8-bit steps.
#define BAKE_TARGETS 2
#include "bakeSourceNormal.h"

uniform float4x4 uModelMatrix;
uniform float uDither[2];
uniform float3 uDstNormalMapFlip[2];
uniform float4 uDstNormalMapParams;

void bakeShade(BakeHit p_hit, out float4 r_results[3])
{
  // The source material's normal map in the source's tangent frame (flat without one).
  float3 n = bakeMappedSourceNormal(p_hit);
  // The destination's tangent frame at the texel.
  float3 dn = p_hit.destinationNormal;
  float3 dt = bakeOrthonormalTangent(dn, p_hit.destinationTangent);
  float3 db = cross(dn, dt) * p_hit.destinationTangentSign;
  float3 tangentSpace = float3(dot(n, dt), dot(n, db), dot(n, dn));
  // Object space of the destination (its model matrix's rotation undone).
  float3 objectSpace = normalize(mul(transpose((float3x3)uModelMatrix), n));
  r_results[0] = bakeEncodeNormal(normalize(tangentSpace), uDstNormalMapFlip[0], uDither[0], p_hit.texel, 0u);
  r_results[1] = bakeEncodeNormal(objectSpace, uDstNormalMapFlip[1], uDither[1], p_hit.texel, 3u);
  r_results[2] = float4(0.0, 0.0, 0.0, 0.0);
}
