// Refractive index: reflectivity at normal incidence ((n - m) / (n + m))^2 for the surface's
// index n (1 + (index - 1) x map) against the medium's m; outside the clear coat also a
// metalness map as in the metalness reflectivity.
#include "../matcommon.h"

MAT_MAP(_p(tReflectivityIORMap));
uniform float _p(uReflectivityIOR);
uniform float _p(uReflectivityMediumIOR);
uniform float4 _p(uReflectivityIORSwizzle);
#ifndef SUBROUTINE_SECONDARY
MAT_MAP(tMetalnessMap);
uniform float2 uMetalnessScaleBias;
uniform float4 uMetalnessSwizzle;
#endif

float3 ReflectivityRefractiveIndex(MaterialState s)
{
  float map = saturate(dot(MAT_MAP2D(_p(tReflectivityIORMap), s.texCoord), _p(uReflectivityIORSwizzle)));
  float n = 1.0 + (_p(uReflectivityIOR) - 1.0) * map;
  float m = max(_p(uReflectivityMediumIOR), 1e-3);
  float r = (n - m) / (n + m);
  return float3(r * r, r * r, r * r);
}

#ifdef SUBROUTINE_SECONDARY
#define MATERIAL_REFLECTIVITY_SECONDARY(s) s.clearcoatReflectivity = ReflectivityRefractiveIndexSecondary(s)
#else
void ReflectivityRefractiveMetal(inout MaterialState s)
{
  float metal = saturate(dot(MAT_MAP2D(tMetalnessMap, s.texCoord), uMetalnessSwizzle) * uMetalnessScaleBias.x +
                         uMetalnessScaleBias.y);
  float3 dielectric = ReflectivityRefractiveIndex(s);
  s.reflectivity = lerp(dielectric, s.albedo, metal);
  s.diffuseReflectivity = dielectric;
  s.albedo *= 1.0 - metal;
  s.metalness = metal;
}
#define MATERIAL_REFLECTIVITY(s) ReflectivityRefractiveMetal(s)
#endif
