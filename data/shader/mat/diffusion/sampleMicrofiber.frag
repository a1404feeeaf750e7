// Microfiber for the traced passes: Lambert diffusion plus the sheen lobe's evaluation.
#include "../matcommon.h"
#include "sampleLambertian.frag"

float3 DiffusionMicrofiberEvaluate(MaterialState s, float3 p_view, float3 p_light)
{
  float nl = saturate(dot(s.normal, p_light));
  float nv = saturate(dot(s.normal, p_view));
  float a = max(s.sheenRoughness, 0.03);
  float3 h = normalize(p_view + p_light);
  float sinH = sqrt(saturate(1.0 - dot(s.normal, h) * dot(s.normal, h)));
  float d = (2.0 + 1.0 / a) * pow(max(sinH, 1e-4), 1.0 / a) / (2.0 * MAT_PI);
  float sheen = d / (4.0 * max(nl + nv - nl * nv, 1e-4));
  return DiffusionLambertianEvaluate(s.albedo, s.normal, p_light) + s.sheenColor * sheen * nl;
}

#ifdef MATERIAL_TRACE_DIFFUSE
#undef MATERIAL_TRACE_DIFFUSE
#endif
#define MATERIAL_TRACE_DIFFUSE(s, v, l) DiffusionMicrofiberEvaluate(s, v, l)
