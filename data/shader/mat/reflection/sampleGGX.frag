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

// A direction of the lobe for the uniform numbers u: the view reflected about a half vector
// drawn from the normals the view sees (Heitz 2018). The lobe's weight is its whole directional
// albedo, so the rare reflection that still points below the surface is mirrored above it rather
// than sent into the surface, where its light would be lost a second time.
float3 ReflectionGGXSample(float3 p_normal, float3 p_view, float p_alpha, float2 p_u)
{
  float3 up = abs(p_normal.z) < 0.999 ? float3(0.0, 0.0, 1.0) : float3(1.0, 0.0, 0.0);
  float3 tx = normalize(cross(up, p_normal));
  float3 ty = cross(p_normal, tx);
  float3 v = float3(dot(p_view, tx), dot(p_view, ty), max(dot(p_view, p_normal), 1e-4));
  float3 vh = normalize(float3(p_alpha * v.x, p_alpha * v.y, v.z));
  float lengthSquared = vh.x * vh.x + vh.y * vh.y;
  float3 t1 = lengthSquared > 0.0 ? float3(-vh.y, vh.x, 0.0) * rsqrt(lengthSquared) : float3(1.0, 0.0, 0.0);
  float3 t2 = cross(vh, t1);
  float r = sqrt(p_u.x);
  float phi = 2.0 * MAT_PI * p_u.y;
  float a = r * cos(phi);
  float b = r * sin(phi);
  float blend = 0.5 * (1.0 + vh.z);
  b = (1.0 - blend) * sqrt(saturate(1.0 - a * a)) + blend * b;
  float3 nh = t1 * a + t2 * b + vh * sqrt(saturate(1.0 - a * a - b * b));
  float3 m = normalize(float3(p_alpha * nh.x, p_alpha * nh.y, max(nh.z, 0.0)));
  float3 h = tx * m.x + ty * m.y + p_normal * m.z;
  float3 l = reflect(-p_view, h);
  float below = dot(l, p_normal);
  return below < 0.0 ? l - 2.0 * below * p_normal : l;
}

// The lookup file stores its rows top first; they reach the texture bottom first, so the
// roughness axis (the file's rows) reads from the far end. Its texel centres hold F0 = 1/32 to
// 31/32; the albedo is linear in F0 (Schlick's Fresnel), so it is drawn through the two end
// layers and holds at F0 = 0 and 1 too instead of stopping at the end texels.
float ReflectionGGXFresnel(float p_nv, float p_alpha, float p_f0)
{
  float2 at = float2(p_nv, 1.0 - sqrt(p_alpha));
  float low = texture3DLod(tFresnelGGX, float3(at, 0.5 / 16.0), 0.0).r;
  float high = texture3DLod(tFresnelGGX, float3(at, 15.5 / 16.0), 0.0).r;
  return lerp(low, high, (p_f0 - 0.5 / 16.0) / (15.0 / 16.0));
}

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

// What the clear coat reflects of a light from p_light, times its cosine, for the hit's light ray.
float3 ReflectionGGXTraceCoatLight(MaterialState s, float3 p_view, float3 p_light)
{
  float alpha = max((1.0 - s.clearcoatGloss) * (1.0 - s.clearcoatGloss), 1e-3);
  return ReflectionGGXEvaluate(s.normal, p_view, p_light, saturate(s.clearcoatReflectivity), alpha) * s.filmTint;
}
#define MATERIAL_TRACE_REFLECTION_LIGHT_SECONDARY(s, v, l) ReflectionGGXTraceCoatLight(s, v, l)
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

// What the lobe reflects of a light from p_light, times its cosine, for the hit's light ray.
float3 ReflectionGGXTraceLight(MaterialState s, float3 p_view, float3 p_light)
{
  float alpha = max((1.0 - s.gloss) * (1.0 - s.gloss), 1e-3);
  return ReflectionGGXEvaluate(s.normal, p_view, p_light, saturate(s.reflectivity), alpha);
}
#define MATERIAL_TRACE_REFLECTION_LIGHT(s, v, l) ReflectionGGXTraceLight(s, v, l)
#endif
