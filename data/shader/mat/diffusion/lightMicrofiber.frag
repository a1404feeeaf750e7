// Microfiber: Lambert diffusion with a sheen lobe on top. The lobe's distribution is
// D(h) = (2 + 1/a) sin(h)^(1/a) / 2pi with the visibility 1 / (4 (nl + nv - nl nv)); its
// directional albedo (tMicrofiberSheenAlbedoLUT, by cos(view) and a) is what the layers below
// give up. The sky is integrated over SHEEN_IMPORTANCE_SAMPLES uniform hemisphere directions.
#include "../matcommon.h"
#include "lightLambertian.frag"

#ifndef SHEEN_IMPORTANCE_SAMPLES
#define SHEEN_IMPORTANCE_SAMPLES 32
#endif

MAT_TEXTURE2D(tMicrofiberSheenAlbedoLUT);
MAT_TEXTURECUBE(tSheenReflectionCubeMap);
uniform float uSheenReflectionBrightness;
uniform float uSheenDither;
uniform float4 uSheenRands[SHEEN_IMPORTANCE_SAMPLES];

float SheenAlpha(MaterialState s) { return max(s.sheenRoughness, 0.03); }

float SheenLobe(float a, float nh, float nl, float nv)
{
  float sinH = sqrt(saturate(1.0 - nh * nh));
  float d = (2.0 + 1.0 / a) * pow(max(sinH, 1e-4), 1.0 / a) / (2.0 * MAT_PI);
  return d / (4.0 * max(nl + nv - nl * nv, 1e-4));
}

float SheenAlbedo(MaterialState s, float nv)
{
  // The file's rows (the roughness) reach the texture bottom first.
  return texture2DLod(tMicrofiberSheenAlbedoLUT, float2(nv, 1.0 - SheenAlpha(s)), 0.0).r;
}

// What reaches the layers below the sheen.
float3 SheenBaseWeight(MaterialState s, float nv)
{
  float peak = max(s.sheenColor.r, max(s.sheenColor.g, s.sheenColor.b));
  return float3(1.0, 1.0, 1.0) * (1.0 - saturate(peak * SheenAlbedo(s, nv)));
}

float3 SheenLight(MaterialState s, float3 v, float3 l)
{
  float nl = saturate(dot(s.normal, l));
  float nv = saturate(dot(s.normal, v));
  float3 h = normalize(v + l);
  return s.sheenColor * (SheenLobe(SheenAlpha(s), saturate(dot(s.normal, h)), nl, nv) * nl);
}

float3 SheenEnv(MaterialState s, float3 v)
{
  float3 up = abs(s.normal.z) < 0.999 ? float3(0.0, 0.0, 1.0) : float3(1.0, 0.0, 0.0);
  float3 tx = normalize(cross(up, s.normal));
  float3 ty = cross(s.normal, tx);
  float nv = saturate(dot(s.normal, v));
  float rotation = uSheenDither * (2.0 * MAT_PI / 256.0);
  float3 sum = float3(0.0, 0.0, 0.0);
  for (int i = 0; i < SHEEN_IMPORTANCE_SAMPLES; ++i)
  {
    float4 r = uSheenRands[i];
    float c = cos(rotation), sn = sin(rotation);
    float2 dir = float2(r.z * c - r.w * sn, r.z * sn + r.w * c);
    // Uniform hemisphere: cos = 1 - t (r.y^2), sin = sqrt(1 - cos^2).
    float cosL = r.y * r.y;
    float sinL = sqrt(saturate(1.0 - cosL * cosL));
    float3 l = tx * (sinL * dir.x) + ty * (sinL * dir.y) + s.normal * cosL;
    float3 h = normalize(v + l);
    float w = SheenLobe(SheenAlpha(s), saturate(dot(s.normal, h)), cosL, nv) * cosL * 2.0 * MAT_PI;
    sum += MAT_TEXCUBELOD(tSheenReflectionCubeMap, l, 4.0).rgb * w;
  }
  return s.sheenColor * sum * (uSheenReflectionBrightness / float(SHEEN_IMPORTANCE_SAMPLES));
}

#define MATERIAL_SHEEN_LIGHT(s, v, l) SheenLight(s, v, l)
#define MATERIAL_SHEEN_ENV(s, v) SheenEnv(s, v)
