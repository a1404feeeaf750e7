// Metalness: metalness = channel x scale + bias; a metal reflects its albedo and diffuses
// nothing, a dielectric reflects 4 % (or, with METALNESS_ADVANCED, the specular level map).
#include "../matcommon.h"

MAT_MAP(_p(tMetalnessMap));
uniform float2 _p(uMetalnessScaleBias);
uniform float4 _p(uMetalnessSwizzle);
#ifdef METALNESS_ADVANCED
MAT_MAP(_p(tSpecMap));
uniform float2 _p(uSpecScaleBias);
uniform float4 _p(uSpecSwizzle);
uniform int _p(uSpecCurveAdjust);
uniform int _p(uSpecConserve);
#endif

void ReflectivityMetalness(inout MaterialState s)
{
  float metal = saturate(dot(MAT_MAP2D(_p(tMetalnessMap), s.texCoord), _p(uMetalnessSwizzle)) *
                         _p(uMetalnessScaleBias).x + _p(uMetalnessScaleBias).y);
  float specular = 0.04;
#ifdef METALNESS_ADVANCED
  specular = saturate(dot(MAT_MAP2D(_p(tSpecMap), s.texCoord), _p(uSpecSwizzle)) * _p(uSpecScaleBias).x +
                      _p(uSpecScaleBias).y);
  // The curve spreads the usual dielectric range (0 to 0.08) over the slider's.
  if (_p(uSpecCurveAdjust) != 0) specular = specular * specular * 6.25;
  s.conserve = float(_p(uSpecConserve));
#endif
  s.reflectivity = lerp(float3(specular, specular, specular), s.albedo, metal);
  s.diffuseReflectivity = float3(specular, specular, specular);
  s.albedo *= 1.0 - metal;
  s.metalness = metal;
}

#define MATERIAL_REFLECTIVITY(s) ReflectivityMetalness(s)
