// GGX reflection: of each light by the GGX distribution with height-correlated Smith masking
// and Schlick's Fresnel; of the sky by the lobe's average of the reflection cube, scaled by the
// lobe's directional albedo. The lit pass reads the average once, near the mirror direction,
// from the sky's filtered cube (tGGXFilteredCubeMap, level (1 - gloss) x 6), whose levels hold it for
// the GGX_IMPORTANCE_SAMPLES half vectors of the table uGGXRands (radius, cos, sin of each
// Hammersley point; rotated by the dither) with normal and view along the direction; the
// component view sums its own table per fragment. Entry points are renamed by the group's
// defines so that the clear coat's copy compiles beside the primary one.
#include "../matcommon.h"

#ifndef GGX_IMPORTANCE_SAMPLES
#define GGX_IMPORTANCE_SAMPLES 24
#endif

uniform float3 _p(uGGXRands)[GGX_IMPORTANCE_SAMPLES];

#ifndef MATERIAL_PASS_COMPONENTVIEW
uniform float _p(uReflectionBrightness);
uniform float _p(uGGXDither);
#ifndef MAT_GGX_FILTERED_CUBE
#define MAT_GGX_FILTERED_CUBE
MAT_TEXTURECUBE(tGGXFilteredCubeMap);
#endif
#endif

#include "ggxcommon.h"

#ifndef MATERIAL_PASS_COMPONENTVIEW
#ifndef MAT_GGX_DOMINANT_DIRECTION
#define MAT_GGX_DOMINANT_DIRECTION
// Where the lobe's average looks: the mirror direction tilted towards the normal by t (of the
// way), as the part of the lobe below the horizon drops out at grazing views; t is a fit over
// roughness r = 1 - gloss and the view's cosine to the average direction of the table's
// samples (within 0.04 of the way for every gloss and view).
float3 GGXDominantDirection(float3 p_normal, float3 p_view, float p_gloss)
{
  float r = 1.0 - saturate(p_gloss);
  float nv = saturate(dot(p_normal, p_view));
  float p0 = -0.0558 + r * (0.6201 + r * (0.8097 - r * 0.7798));
  float p1 = 0.2381 + r * (-3.6578 + r * (6.7419 - r * 3.1061));
  float p2 = -0.1617 + r * (2.6704 + r * (-6.2161 + r * 3.6922));
  float t = saturate(p0 + nv * (p1 + nv * p2));
  float3 mirror = reflect(-p_view, p_normal);
  return normalize(lerp(mirror, p_normal, t));
}
#endif
#endif

// The sky's reflection over the lobe (brightness not applied).
float3 ReflectionGGXEnv(float3 p_normal, float3 p_view, float3 p_reflectivity, float p_gloss)
{
  float2 ab = materialGGXAlbedo(p_gloss, saturate(dot(p_normal, p_view)));
#ifdef MATERIAL_PASS_COMPONENTVIEW
  float3 sky = GGXEnvironment(_p(uGGXRands), p_normal, p_view, p_gloss, 0.0);
#else
  // Towards grazing views the lobe's reflections narrow across the plane of view and normal
  // (by the view's cosine) while keeping their spread along it: a sharper level, by the
  // square root of the cosine, stands for the two.
  float nv = saturate(dot(p_normal, p_view));
  float3 sky = MAT_TEXCUBELOD(tGGXFilteredCubeMap, GGXDominantDirection(p_normal, p_view, p_gloss),
                             (1.0 - p_gloss) * 6.0 * sqrt(nv)).rgb;
#endif
  return sky * (p_reflectivity * ab.x + ab.y);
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
