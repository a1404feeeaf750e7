// GGX reflection of the environment, integrated over GGX_IMPORTANCE_SAMPLES samples of the
// table uGGXRands (radius, cos, sin of each Hammersley point). Entry points go through _p so
// that the clearcoat copy compiles beside the primary one.
#include "../matcommon.h"

#ifndef GGX_IMPORTANCE_SAMPLES
#define GGX_IMPORTANCE_SAMPLES 16
#endif

uniform float3 _p(uGGXRands)[GGX_IMPORTANCE_SAMPLES];
USE_TEXTURECUBE(_p(tReflectionCubeMap));

float3 _p(ReflectionGGXEnv)(float3 p_normal, float3 p_view, float3 p_reflectivity, float p_gloss)
{
  float roughness = max(1.0 - p_gloss, 0.02);
  float a = roughness * roughness;
  float3 up = abs(p_normal.z) < 0.999 ? float3(0.0, 0.0, 1.0) : float3(1.0, 0.0, 0.0);
  float3 tx = normalize(cross(up, p_normal));
  float3 ty = cross(p_normal, tx);
  float3 sum = float3(0.0, 0.0, 0.0);
  for (int i = 0; i < GGX_IMPORTANCE_SAMPLES; ++i)
  {
    float3 sample = _p(uGGXRands)[i];
    float u = sample.x * sample.x;
    float cosTheta = sqrt((1.0 - u) / (1.0 + (a * a - 1.0) * u));
    float sinTheta = sqrt(1.0 - cosTheta * cosTheta);
    float3 h = normalize(tx * (sinTheta * sample.y) + ty * (sinTheta * sample.z) + p_normal * cosTheta);
    float3 l = reflect(-p_view, h);
    float vh = saturate(dot(p_view, h));
    float3 fresnel = p_reflectivity + (1.0 - p_reflectivity) * pow(1.0 - vh, 5.0);
    sum += textureCubeLod(_p(tReflectionCubeMap), l, roughness * 6.0).rgb * fresnel;
  }
  return sum / float(GGX_IMPORTANCE_SAMPLES);
}

float3 _p(ReflectionGGXLight)(float3 p_normal, float3 p_view, float3 p_light, float3 p_reflectivity, float p_gloss)
{
  float roughness = max(1.0 - p_gloss, 0.02);
  float a2 = roughness * roughness * roughness * roughness;
  float3 h = normalize(p_view + p_light);
  float nh = saturate(dot(p_normal, h));
  float d = a2 / (3.14159265 * pow(nh * nh * (a2 - 1.0) + 1.0, 2.0));
  return p_reflectivity * d * saturate(dot(p_normal, p_light));
}
