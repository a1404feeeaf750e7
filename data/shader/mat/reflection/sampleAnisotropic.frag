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

float3 ReflectionAnisoGGXSample(float3 p_normal, float3 p_tangent, float3 p_view, float2 p_alpha, float2 p_u)
{
  float3 b = cross(p_normal, p_tangent);
  float phi = 2.0 * MAT_PI * p_u.y;
  float k = sqrt(p_u.x / max(1.0 - p_u.x, 1e-4));
  float3 h = normalize(p_tangent * (p_alpha.x * cos(phi) * k) + b * (p_alpha.y * sin(phi) * k) + p_normal);
  return reflect(-p_view, h);
}

float ReflectionGGXFresnel(float p_nv, float p_alpha, float p_f0)
{
  return texture3DLod(tFresnelGGX, float3(p_nv, sqrt(p_alpha), p_f0), 0.0).r;
}
