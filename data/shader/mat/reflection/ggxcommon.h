// The GGX lobe shared by the reflection sources: distribution with height-correlated Smith
// visibility, Schlick's Fresnel, and the sky's reflection cube read over the lobe at a table of
// Hammersley half vectors.
#include "../matcommon.h"

#ifndef GGX_IMPORTANCE_SAMPLES
#define GGX_IMPORTANCE_SAMPLES 24
#endif
#ifndef MAT_GGX_COMMON
#define MAT_GGX_COMMON
MAT_TEXTURECUBE(tReflectionCubeMap);

float GGXAlpha(float p_gloss)
{
  float roughness = max(1.0 - p_gloss, 0.02);
  return roughness * roughness;
}

// D times the height-correlated visibility, times the cosine of the light.
float GGXLobe(float a, float nh, float nl, float nv)
{
  float a2 = a * a;
  float t = nh * nh * (a2 - 1.0) + 1.0;
  float d = a2 / (MAT_PI * t * t);
  float lv = nl * sqrt(nv * nv * (1.0 - a2) + a2);
  float ll = nv * sqrt(nl * nl * (1.0 - a2) + a2);
  return d * 0.5 / max(lv + ll, 1e-6) * nl;
}

float3 GGXSchlick(float3 p_f0, float3 p_f90, float p_vh)
{
  float f = pow(1.0 - saturate(p_vh), 5.0);
  return p_f0 + (p_f90 - p_f0) * f;
}

// The environment over the lobe, averaged at the table's half vectors.
float3 GGXEnvironment(float3 p_samples[GGX_IMPORTANCE_SAMPLES],
                      float3 p_normal, float3 p_view, float p_gloss, float p_dither)
{
  float a = GGXAlpha(p_gloss);
  float3 up = abs(p_normal.z) < 0.999 ? float3(0.0, 0.0, 1.0) : float3(1.0, 0.0, 0.0);
  float3 tx = normalize(cross(up, p_normal));
  float3 ty = cross(p_normal, tx);
  float rotation = p_dither * (2.0 * MAT_PI / 256.0);
  float c = cos(rotation), sn = sin(rotation);
  float3 sum = float3(0.0, 0.0, 0.0);
  float weight = 0.0;
  for (int i = 0; i < GGX_IMPORTANCE_SAMPLES; ++i)
  {
    float3 sample = p_samples[i];
    float2 dir = float2(sample.y * c - sample.z * sn, sample.y * sn + sample.z * c);
    float u = sample.x * sample.x;
    float cosTheta = sqrt((1.0 - u) / (1.0 + (a * a - 1.0) * u));
    float sinTheta = sqrt(saturate(1.0 - cosTheta * cosTheta));
    float3 h = tx * (sinTheta * dir.x) + ty * (sinTheta * dir.y) + p_normal * cosTheta;
    float3 l = reflect(-p_view, h);
    float nl = dot(p_normal, l);
    if (nl <= 0.0) continue;
    sum += MAT_TEXCUBELOD(tReflectionCubeMap, l, (1.0 - p_gloss) * 6.0).rgb * nl;
    weight += nl;
  }
  return weight > 0.0 ? sum / weight : float3(0.0, 0.0, 0.0);
}
#endif
