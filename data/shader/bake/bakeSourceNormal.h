// The source normal at a bake hit as the normal and bent-normal passes read it: the
// interpolated source normal bent by the source material's normal map (flat without one),
// and the tangent helper both passes build their frames with. A source whose material has no
// normal map (uSourceNormalMapped 0) reads the flat normal, a single colour, which
// uFlatSourceNormal holds instead of a sample per texel.
#ifndef BAKE_SOURCE_NORMAL_H
#define BAKE_SOURCE_NORMAL_H

#include "bakeCommon.h"

uniform float4 uNormalTexCoordScaleBias;
uniform float3 uNormalMapScale;
uniform float3 uNormalMapBias;
uniform int uNormalMapGenerateZ;
uniform int uNormalMapObjectSpace;
uniform int uSourceNormalMapped;
uniform float3 uFlatSourceNormal;
USE_TEXTURE2D(tNormal);

float3 bakeOrthonormalTangent(float3 p_normal, float3 p_tangent)
{
  float3 t = p_tangent - p_normal * dot(p_normal, p_tangent);
  float len = length(t);
  if (len > 1e-8) return t / len;
  float3 axis = abs(p_normal.x) < 0.9 ? float3(1.0, 0.0, 0.0) : float3(0.0, 1.0, 0.0);
  return normalize(cross(axis, p_normal));
}

float3 bakeMappedSourceNormal(BakeHit p_hit)
{
  float3 n = p_hit.sourceNormal;
  float3 m = uFlatSourceNormal;
  if (uSourceNormalMapped != 0)
  {
    float2 uv = p_hit.sourceTexCoord * uNormalTexCoordScaleBias.xy + uNormalTexCoordScaleBias.zw;
    m = bakeSampleTop(tNormal, uv).xyz;
  }
  m = m * uNormalMapScale + uNormalMapBias;
  if (uNormalMapGenerateZ != 0) m.z = sqrt(saturate(1.0 - dot(m.xy, m.xy)));
  if (uNormalMapObjectSpace != 0) return normalize(m);
  if (dot(m, m) <= 1e-12) return n;
  float3 st = bakeOrthonormalTangent(n, p_hit.sourceTangent);
  float3 sb = cross(n, st) * p_hit.sourceTangentSign;
  return normalize(st * m.x + sb * m.y + n * m.z);
}

#endif
