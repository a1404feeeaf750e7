// Anisotropic GGX: the lobe stretched along the direction map's tangent-space direction
// (rotated by uAnisoRotation) with roughnesses a x aspect and a / aspect; the sky integrated
// over the 32 half vectors of uAnisoRands (t, cos, sin), offset by uAnisoDither.
#include "../matcommon.h"
#include "ggxcommon.h"

#define ANISO_IMPORTANCE_SAMPLES 32

MAT_MAP(_p(tAnisoDirectionMap));
uniform float2 _p(uAnisoDirectionMapScaleBias);
uniform float4 _p(uAnisoRotation);
uniform float2 _p(uAnisoAspect);
uniform float2 _p(uAnisoDither);
#ifdef MATERIAL_PASS_LIGHT
uniform float _p(uReflectionBrightness);
uniform float3 _p(uAnisoRands)[ANISO_IMPORTANCE_SAMPLES];
#endif

void _p(ReflectionAnisotropicDirection)(inout MaterialState s)
{
  float2 d = MAT_MAP2D(_p(tAnisoDirectionMap), s.texCoord).xy * _p(uAnisoDirectionMapScaleBias).x +
             _p(uAnisoDirectionMapScaleBias).y;
  float4 r = _p(uAnisoRotation);
  d = float2(d.x * r.x + d.y * r.z, d.x * r.y + d.y * r.w);
  float3 t = s.tangent * d.x + s.bitangent * d.y;
  t = t - s.normal * dot(s.normal, t);
  s.anisoDirection = dot(t, t) > 1e-8 ? normalize(t) : s.tangent;
  s.anisoAspect = _p(uAnisoAspect);
}

#ifdef MATERIAL_PASS_LIGHT
float _p(AnisoLobe)(MaterialState s, float3 h, float nl, float nv, float a)
{
  float ax = max(a * s.anisoAspect.y, 1e-3), ay = max(a * s.anisoAspect.x, 1e-3);
  float3 b = cross(s.normal, s.anisoDirection);
  float th = dot(s.anisoDirection, h), bh = dot(b, h), nh = dot(s.normal, h);
  float t = th * th / (ax * ax) + bh * bh / (ay * ay) + nh * nh;
  float d = 1.0 / (MAT_PI * ax * ay * t * t);
  float aa = ax * ay;
  float lv = nl * sqrt(nv * nv * (1.0 - aa) + aa);
  float ll = nv * sqrt(nl * nl * (1.0 - aa) + aa);
  return d * 0.5 / max(lv + ll, 1e-6) * nl;
}

float3 ReflectionAnisotropicLight(MaterialState s, float3 v, float3 l, float3 p_reflectivity, float p_gloss)
{
  float3 h = normalize(v + l);
  float nl = saturate(dot(s.normal, l));
  float nv = max(saturate(dot(s.normal, v)), 1e-4);
  return GGXSchlick(p_reflectivity, float3(1.0, 1.0, 1.0), dot(v, h)) * _p(AnisoLobe)(s, h, nl, nv, GGXAlpha(p_gloss));
}

float3 ReflectionAnisotropicEnv(MaterialState s, float3 v, float3 p_reflectivity, float p_gloss)
{
  float a = GGXAlpha(p_gloss);
  float ax = max(a * s.anisoAspect.y, 1e-3), ay = max(a * s.anisoAspect.x, 1e-3);
  float3 b = cross(s.normal, s.anisoDirection);
  float3 sum = float3(0.0, 0.0, 0.0);
  float weight = 0.0;
  for (int i = 0; i < ANISO_IMPORTANCE_SAMPLES; ++i)
  {
    float3 r = _p(uAnisoRands)[i];
    float u = frac(r.x + _p(uAnisoDither).y);
    // Half vector of the stretched distribution: slope (ax cos, ay sin) * sqrt(u / (1 - u)).
    float k = sqrt(u / max(1.0 - u, 1e-4));
    float3 h = normalize(s.anisoDirection * (ax * r.y * k) + b * (ay * r.z * k) + s.normal);
    float3 l = reflect(-v, h);
    float nl = dot(s.normal, l);
    if (nl <= 0.0) continue;
    sum += MAT_TEXCUBELOD(tReflectionCubeMap, l, (1.0 - p_gloss) * 6.0).rgb * nl;
    weight += nl;
  }
  float2 ab = materialGGXAlbedo(p_gloss, saturate(dot(s.normal, v)));
  return (weight > 0.0 ? sum / weight : float3(0.0, 0.0, 0.0)) * (p_reflectivity * ab.x + ab.y);
}

#ifdef SUBROUTINE_SECONDARY
#define MATERIAL_REFLECTION_LIGHT_SECONDARY(s, v, l) ReflectionAnisotropicLightSecondary(s, v, l, s.clearcoatReflectivity, s.clearcoatGloss) * s.filmTint
#define MATERIAL_REFLECTION_ENV_SECONDARY(s, v) ReflectionAnisotropicEnvSecondary(s, v, s.clearcoatReflectivity, s.clearcoatGloss) * s.filmTint * uReflectionBrightnessSecondary
#else
#define MATERIAL_REFLECTION_LIGHT(s, v, l) ReflectionAnisotropicLight(s, v, l, s.reflectivity, s.gloss)
#define MATERIAL_REFLECTION_ENV(s, v) ReflectionAnisotropicEnv(s, v, s.reflectivity, s.gloss) * uReflectionBrightness
#endif
#endif

// One stretch direction per surface: the base layer's when both layers are anisotropic.
#ifndef SUBROUTINE_SECONDARY
#define MATERIAL_ANISOTROPY(s) ReflectionAnisotropicDirection(s)
#elif !defined(MATERIAL_ANISOTROPY)
#define MATERIAL_ANISOTROPY(s) ReflectionAnisotropicDirectionSecondary(s)
#endif
