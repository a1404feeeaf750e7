// GGX reflection: of each light by the GGX distribution with height-correlated Smith masking
// and Schlick's Fresnel; of the sky by the reflection cube read at the GGX_IMPORTANCE_SAMPLES
// half vectors of the table uGGXRands (radius, cos, sin of each Hammersley point; rotated by
// the dither), scaled by the lobe's directional albedo. Entry points are renamed by the group's defines so that the
// clear coat's copy compiles beside the primary one.
#include "../matcommon.h"

#ifndef GGX_IMPORTANCE_SAMPLES
#define GGX_IMPORTANCE_SAMPLES 24
#endif

uniform float3 _p(uGGXRands)[GGX_IMPORTANCE_SAMPLES];

#ifndef MATERIAL_PASS_COMPONENTVIEW
uniform float _p(uReflectionBrightness);
uniform float _p(uGGXDither);
#endif

#include "ggxcommon.h"

// The sky's reflection over the lobe (brightness not applied).
float3 ReflectionGGXEnv(float3 p_normal, float3 p_view, float3 p_reflectivity, float p_gloss)
{
  float2 ab = materialGGXAlbedo(p_gloss, saturate(dot(p_normal, p_view)));
#ifdef MATERIAL_PASS_COMPONENTVIEW
  float dither = 0.0;
#else
  float dither = _p(uGGXDither);
#endif
  return GGXEnvironment(_p(uGGXRands), p_normal, p_view, p_gloss,
                        dither) * (p_reflectivity * ab.x + ab.y);
}

float3 ReflectionGGXLight(float3 p_normal, float3 p_view, float3 p_light, float3 p_reflectivity, float p_gloss)
{
  float3 h = normalize(p_view + p_light);
  float nl = saturate(dot(p_normal, p_light));
  float nv = max(saturate(dot(p_normal, p_view)), 1e-4);
  return GGXSchlick(p_reflectivity, float3(1.0, 1.0, 1.0), dot(p_view, h)) *
         GGXLobe(GGXAlpha(p_gloss), saturate(dot(p_normal, h)), nl, nv);
}

#ifdef MATERIAL_PASS_LIGHT
#ifdef SUBROUTINE_SECONDARY
#define MATERIAL_REFLECTION_LIGHT_SECONDARY(s, v, l) ReflectionGGXLightSecondary(s.normal, v, l, s.clearcoatReflectivity, s.clearcoatGloss) * s.filmTint
#define MATERIAL_REFLECTION_ENV_SECONDARY(s, v) ReflectionGGXEnvSecondary(s.normal, v, s.clearcoatReflectivity, s.clearcoatGloss) * s.filmTint * uReflectionBrightnessSecondary
#else
#define MATERIAL_REFLECTION_LIGHT(s, v, l) ReflectionGGXLight(s.normal, v, l, s.reflectivity, s.gloss)
#define MATERIAL_REFLECTION_ENV(s, v) ReflectionGGXEnv(s.normal, v, s.reflectivity, s.gloss) * uReflectionBrightness
#endif
#endif
