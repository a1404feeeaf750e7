// Anisotropic GGX for the traced passes: evaluation and sampling of the stretched lobe, and
// the directional albedo from tFresnelGGX at the mean roughness.
#include "../matcommon.h"

#ifndef MAT_FRESNEL_GGX
#define MAT_FRESNEL_GGX
USE_TEXTURE3D(tFresnelGGX);
#endif

float3 ReflectionAnisoGGXEvaluate(float3 p_normal, float3 p_tangent, float3 p_view, float3 p_light, float3 p_f0,
                                      float2 p_alpha)
{
  float nl = saturate(dot(p_normal, p_light));
  float nv = max(saturate(dot(p_normal, p_view)), 1e-4);
  float3 b = cross(p_normal, p_tangent);
  float3 h = normalize(p_view + p_light);
  float th = dot(p_tangent, h), bh = dot(b, h), nh = dot(p_normal, h);
  float t = th * th / (p_alpha.x * p_alpha.x) + bh * bh / (p_alpha.y * p_alpha.y) + nh * nh;
  float d = 1.0 / (MAT_PI * p_alpha.x * p_alpha.y * t * t);
  float aa = p_alpha.x * p_alpha.y;
  float v = 0.5 / max(nl * sqrt(nv * nv * (1.0 - aa) + aa) + nv * sqrt(nl * nl * (1.0 - aa) + aa), 1e-6);
  float f = pow(1.0 - saturate(dot(p_view, h)), 5.0);
  return (p_f0 + (1.0 - p_f0) * f) * d * v * nl;
}

// A direction of the stretched lobe: the view reflected about a half vector drawn from the
// normals the view sees (Heitz 2018); a reflection still below the surface is mirrored above it,
// as the lobe's weight is already its whole directional albedo.
float3 ReflectionAnisoGGXSample(float3 p_normal, float3 p_tangent, float3 p_view, float2 p_alpha, float2 p_u)
{
  float3 b = cross(p_normal, p_tangent);
  float3 v = float3(dot(p_view, p_tangent), dot(p_view, b), max(dot(p_view, p_normal), 1e-4));
  float3 vh = normalize(float3(p_alpha.x * v.x, p_alpha.y * v.y, v.z));
  float lengthSquared = vh.x * vh.x + vh.y * vh.y;
  float3 t1 = lengthSquared > 0.0 ? float3(-vh.y, vh.x, 0.0) * rsqrt(lengthSquared) : float3(1.0, 0.0, 0.0);
  float3 t2 = cross(vh, t1);
  float r = sqrt(p_u.x);
  float phi = 2.0 * MAT_PI * p_u.y;
  float x = r * cos(phi);
  float y = r * sin(phi);
  float blend = 0.5 * (1.0 + vh.z);
  y = (1.0 - blend) * sqrt(saturate(1.0 - x * x)) + blend * y;
  float3 nh = t1 * x + t2 * y + vh * sqrt(saturate(1.0 - x * x - y * y));
  float3 m = normalize(float3(p_alpha.x * nh.x, p_alpha.y * nh.y, max(nh.z, 0.0)));
  float3 l = reflect(-p_view, p_tangent * m.x + b * m.y + p_normal * m.z);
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

#ifndef MAT_ANISO_TRACE_TANGENT
#define MAT_ANISO_TRACE_TANGENT
// The stretch direction made perpendicular to the normal.
float3 ReflectionAnisoTraceTangent(MaterialState s)
{
  float3 t = s.anisoDirection - s.normal * dot(s.normal, s.anisoDirection);
  if (dot(t, t) > 1e-8) return normalize(t);
  float3 up = abs(s.normal.z) < 0.999 ? float3(0.0, 0.0, 1.0) : float3(1.0, 0.0, 0.0);
  return normalize(cross(up, s.normal));
}
#endif

// The traced merge's reflection: one direction of the stretched lobe and its weight, the
// directional albedo at the mean roughness per colour channel.
#ifdef SUBROUTINE_SECONDARY
float3 ReflectionAnisoTraceCoat(MaterialState s, float3 p_view, float2 p_u, out float3 r_weight)
{
  float alpha = max((1.0 - s.clearcoatGloss) * (1.0 - s.clearcoatGloss), 1e-3);
  float2 stretched = max(alpha * s.anisoAspect, float2(1e-3, 1e-3));
  float nv = saturate(dot(s.normal, p_view));
  float3 f0 = saturate(s.clearcoatReflectivity);
  r_weight = float3(ReflectionGGXFresnel(nv, alpha, f0.x), ReflectionGGXFresnel(nv, alpha, f0.y),
                    ReflectionGGXFresnel(nv, alpha, f0.z)) * s.filmTint;
  return ReflectionAnisoGGXSample(s.normal, ReflectionAnisoTraceTangent(s), p_view, stretched, p_u);
}
#define MATERIAL_TRACE_REFLECTION_SECONDARY(s, v, u, w) ReflectionAnisoTraceCoat(s, v, u, w)
#else
float3 ReflectionAnisoTraceBase(MaterialState s, float3 p_view, float2 p_u, out float3 r_weight)
{
  float alpha = max((1.0 - s.gloss) * (1.0 - s.gloss), 1e-3);
  float2 stretched = max(alpha * s.anisoAspect, float2(1e-3, 1e-3));
  float nv = saturate(dot(s.normal, p_view));
  float3 f0 = saturate(s.reflectivity);
  r_weight = float3(ReflectionGGXFresnel(nv, alpha, f0.x), ReflectionGGXFresnel(nv, alpha, f0.y),
                    ReflectionGGXFresnel(nv, alpha, f0.z));
  return ReflectionAnisoGGXSample(s.normal, ReflectionAnisoTraceTangent(s), p_view, stretched, p_u);
}
#define MATERIAL_TRACE_REFLECTION(s, v, u, w) ReflectionAnisoTraceBase(s, v, u, w)

// What the stretched lobe reflects of a light from p_light, times its cosine, for the hit's
// light ray.
float3 ReflectionAnisoTraceLight(MaterialState s, float3 p_view, float3 p_light)
{
  float alpha = max((1.0 - s.gloss) * (1.0 - s.gloss), 1e-3);
  float2 stretched = max(alpha * s.anisoAspect, float2(1e-3, 1e-3));
  return ReflectionAnisoGGXEvaluate(s.normal, ReflectionAnisoTraceTangent(s), p_view, p_light, saturate(s.reflectivity),
                                    stretched);
}
#define MATERIAL_TRACE_REFLECTION_LIGHT(s, v, l) ReflectionAnisoTraceLight(s, v, l)
#endif
