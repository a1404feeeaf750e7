// GGX for the traced passes: evaluation, sampling of the visible half vector and the
// directional albedo from tFresnelGGX (cos view, sqrt(alpha), F0).
#include "../matcommon.h"

#ifndef MAT_FRESNEL_GGX
#define MAT_FRESNEL_GGX
USE_TEXTURE3D(tFresnelGGX);
#endif

float3 ReflectionGGXEvaluate(float3 p_normal, float3 p_view, float3 p_light, float3 p_f0, float p_alpha)
{
  float nl = saturate(dot(p_normal, p_light));
  float nv = max(saturate(dot(p_normal, p_view)), 1e-4);
  float3 h = normalize(p_view + p_light);
  float a2 = p_alpha * p_alpha;
  float nh = saturate(dot(p_normal, h));
  float t = nh * nh * (a2 - 1.0) + 1.0;
  float d = a2 / (MAT_PI * t * t);
  float v = 0.5 / max(nl * sqrt(nv * nv * (1.0 - a2) + a2) + nv * sqrt(nl * nl * (1.0 - a2) + a2), 1e-6);
  float f = pow(1.0 - saturate(dot(p_view, h)), 5.0);
  return (p_f0 + (1.0 - p_f0) * f) * d * v * nl;
}

// A half vector of the distribution for the uniform numbers u, as the light direction.
float3 ReflectionGGXSample(float3 p_normal, float3 p_view, float p_alpha, float2 p_u)
{
  float3 up = abs(p_normal.z) < 0.999 ? float3(0.0, 0.0, 1.0) : float3(1.0, 0.0, 0.0);
  float3 tx = normalize(cross(up, p_normal));
  float3 ty = cross(p_normal, tx);
  float cosTheta = sqrt((1.0 - p_u.x) / (1.0 + (p_alpha * p_alpha - 1.0) * p_u.x));
  float sinTheta = sqrt(saturate(1.0 - cosTheta * cosTheta));
  float phi = 2.0 * MAT_PI * p_u.y;
  float3 h = tx * (sinTheta * cos(phi)) + ty * (sinTheta * sin(phi)) + p_normal * cosTheta;
  return reflect(-p_view, h);
}

// The lookup file stores its rows top first; they reach the texture bottom first, so the
// roughness axis (the file's rows) reads from the far end.
float ReflectionGGXFresnel(float p_nv, float p_alpha, float p_f0)
{
  return texture3DLod(tFresnelGGX, float3(p_nv, 1.0 - sqrt(p_alpha), p_f0), 0.0).r;
}

// The traced merge's reflection: one direction of the lobe and its weight, the directional
// albedo per colour channel (the clear coat's copy reads the coat's gloss and reflectivity).
#ifdef SUBROUTINE_SECONDARY
float3 ReflectionGGXTraceCoat(MaterialState s, float3 p_view, float2 p_u, out float3 r_weight)
{
  float alpha = max((1.0 - s.clearcoatGloss) * (1.0 - s.clearcoatGloss), 1e-3);
  float nv = saturate(dot(s.normal, p_view));
  float3 f0 = saturate(s.clearcoatReflectivity);
  r_weight = float3(ReflectionGGXFresnel(nv, alpha, f0.x), ReflectionGGXFresnel(nv, alpha, f0.y),
                    ReflectionGGXFresnel(nv, alpha, f0.z)) * s.filmTint;
  return ReflectionGGXSample(s.normal, p_view, alpha, p_u);
}
#define MATERIAL_TRACE_REFLECTION_SECONDARY(s, v, u, w) ReflectionGGXTraceCoat(s, v, u, w)
#else
float3 ReflectionGGXTraceBase(MaterialState s, float3 p_view, float2 p_u, out float3 r_weight)
{
  float alpha = max((1.0 - s.gloss) * (1.0 - s.gloss), 1e-3);
  float nv = saturate(dot(s.normal, p_view));
  float3 f0 = saturate(s.reflectivity);
  r_weight = float3(ReflectionGGXFresnel(nv, alpha, f0.x), ReflectionGGXFresnel(nv, alpha, f0.y),
                    ReflectionGGXFresnel(nv, alpha, f0.z));
  return ReflectionGGXSample(s.normal, p_view, alpha, p_u);
}
#define MATERIAL_TRACE_REFLECTION(s, v, u, w) ReflectionGGXTraceBase(s, v, u, w)
#endif
