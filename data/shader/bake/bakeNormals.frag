// The normal pass's shading: the source normal at the hit, bent by the source material's
// normal map, written in the destination texel's tangent frame (target 0; the frame's
// bitangent is sign x (N x T)) and in the destination's object space (target 1), each encoded
// as 0.5 + 0.5 n with its flips, dithered by uDither[map] 8-bit steps.
#define BAKE_TARGETS 2
#include "bakeCommon.h"

uniform float4x4 uModelMatrix;
uniform float uDither[2];
uniform float3 uDstNormalMapFlip[2];
uniform float4 uDstNormalMapParams;
uniform float4 uNormalTexCoordScaleBias;
uniform float3 uNormalMapScale;
uniform float3 uNormalMapBias;
uniform int uNormalMapGenerateZ;
uniform int uNormalMapObjectSpace;
USE_TEXTURE2D(tNormal);

// A reproducible value in [0, 1) for a texel and a stream.
float bakeNoise(uint p_texel, uint p_stream)
{
  uint h = p_texel * 747796405u + p_stream * 2891336453u + 12345u;
  h = ((h >> ((h >> 28u) + 4u)) ^ h) * 277803737u;
  h = (h >> 22u) ^ h;
  return float(h >> 8) / 16777216.0;
}

float3 bakeOrthonormalTangent(float3 p_normal, float3 p_tangent)
{
  float3 t = p_tangent - p_normal * dot(p_normal, p_tangent);
  float len = length(t);
  if (len > 1e-8) return t / len;
  float3 axis = abs(p_normal.x) < 0.9 ? float3(1.0, 0.0, 0.0) : float3(0.0, 1.0, 0.0);
  return normalize(cross(axis, p_normal));
}

float4 bakeEncodeNormal(float3 p_normal, float3 p_flip, float p_dither, uint p_texel, uint p_stream)
{
  float3 n = p_normal * p_flip;
  float3 encoded = n * 0.5 + 0.5;
  if (p_dither > 0.0)
    encoded += (float3(bakeNoise(p_texel, p_stream), bakeNoise(p_texel, p_stream + 1u),
                       bakeNoise(p_texel, p_stream + 2u)) - 0.5) * (p_dither / 255.0);
  return float4(saturate(encoded), 1.0);
}

void bakeShade(BakeHit p_hit, out float4 r_results[3])
{
  // The source material's normal map in the source's tangent frame (flat without one).
  float3 n = p_hit.sourceNormal;
  float2 uv = p_hit.sourceTexCoord * uNormalTexCoordScaleBias.xy + uNormalTexCoordScaleBias.zw;
  float3 m = texture2DLod(tNormal, uv, 0.0).xyz * uNormalMapScale + uNormalMapBias;
  if (uNormalMapGenerateZ != 0) m.z = sqrt(saturate(1.0 - dot(m.xy, m.xy)));
  if (uNormalMapObjectSpace != 0)
  {
    n = normalize(m);
  }
  else if (dot(m, m) > 1e-12)
  {
    float3 st = bakeOrthonormalTangent(n, p_hit.sourceTangent);
    float3 sb = cross(n, st) * p_hit.sourceTangentSign;
    n = normalize(st * m.x + sb * m.y + n * m.z);
  }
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
