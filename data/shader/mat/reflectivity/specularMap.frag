// Specular map: reflectivity = map (one channel or RGB) x intensity x colour; Fresnel colour at
// grazing angles; whether the diffuse part gives up the reflected energy.
#include "../matcommon.h"

MAT_MAP(_p(tSpecularMap));
uniform int _p(uSpecularMapGrayscale);
uniform float4 _p(uSpecularSwizzle);
uniform float3 _p(uSpecularColor);
uniform float3 _p(uSpecularFresnel);
uniform float _p(uSpecularConserve);
#ifdef MATERIAL_PASS_PAINT
uniform float _p(uMetalCenter);
uniform float _p(uMetalRange);
#endif

float3 ReflectivitySpecularMap(MaterialState s)
{
  float4 texel = MAT_MAP2D(_p(tSpecularMap), s.texCoord);
  float3 map = texel.rgb;
  if (_p(uSpecularMapGrayscale) != 0) map = texel.rrr;
  else if (_p(uSpecularSwizzle).x >= 0.0) map = dot(texel, _p(uSpecularSwizzle)).xxx;
  return map * _p(uSpecularColor);
}

#ifdef SUBROUTINE_SECONDARY
#define MATERIAL_REFLECTIVITY_SECONDARY(s) s.clearcoatReflectivity = ReflectivitySpecularMapSecondary(s)
#else
#define MATERIAL_REFLECTIVITY(s) s.reflectivity = ReflectivitySpecularMap(s); s.fresnelColor = uSpecularFresnel; s.conserve = uSpecularConserve
#endif
