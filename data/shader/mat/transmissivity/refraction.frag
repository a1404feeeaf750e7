// The refraction's tint and index in the traced passes.
#include "../matcommon.h"

uniform float4 uMediumTint;
MAT_MAP(tRefractionIORMap);
uniform float uRefractionIOR;
uniform float uRefractionMediumIOR;
uniform int uRefractionUseReflectivityIOR;
uniform float uRefractionGlossBias;
uniform float4 uRefractionIORSwizzle;

float3 RefractionTraceTint(MaterialState s)
{
  return uMediumTint.rgb * (uMediumTint.w > 0.5 ? s.albedo : float3(1.0, 1.0, 1.0));
}

float RefractionTraceIndex(MaterialState s)
{
  if (uRefractionUseReflectivityIOR != 0)
  {
    float r = sqrt(min(saturate(dot(s.reflectivity, float3(0.3333, 0.3333, 0.3333))), 0.9));
    return (1.0 + r) / (1.0 - r);
  }
  float mapped = dot(MAT_MAP2D(tRefractionIORMap, s.texCoord), uRefractionIORSwizzle);
  return max(1.0, uRefractionIOR * (mapped > 0.0 ? mapped : 1.0));
}
