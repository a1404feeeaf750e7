// Microfiber for the traced passes: the sheen lobe over Lambert diffusion, layered as the light
// pass layers them: the diffusion gets what the sheen leaves at the view (one minus the peak of
// the sheen colour times the lobe's directional albedo, tMicrofiberSheenAlbedoLUT), so that a
// white microfiber surface under a uniform sky shows the sky's radiance.
#include "../matcommon.h"
#include "sampleLambertian.frag"

MAT_TEXTURE2D(tMicrofiberSheenAlbedoLUT);

float3 DiffusionMicrofiberEvaluate(MaterialState s, float3 p_view, float3 p_light)
{
  float nl = saturate(dot(s.normal, p_light));
  float nv = saturate(dot(s.normal, p_view));
  float a = max(s.sheenRoughness, 0.03);
  float3 h = normalize(p_view + p_light);
  float sinH = sqrt(saturate(1.0 - dot(s.normal, h) * dot(s.normal, h)));
  float d = (2.0 + 1.0 / a) * pow(max(sinH, 1e-4), 1.0 / a) / (2.0 * MAT_PI);
  float sheen = d / (4.0 * max(nl + nv - nl * nv, 1e-4));
  // The file's rows (the roughness) reach the texture bottom first.
  float albedo = texture2DLod(tMicrofiberSheenAlbedoLUT, float2(nv, 1.0 - a), 0.0).r;
  float peak = max(s.sheenColor.r, max(s.sheenColor.g, s.sheenColor.b));
  float base = 1.0 - saturate(peak * albedo);
  return DiffusionLambertianEvaluate(s.albedo, s.normal, p_light) * base + s.sheenColor * sheen * nl;
}

#ifdef MATERIAL_TRACE_DIFFUSE
#undef MATERIAL_TRACE_DIFFUSE
#endif
#define MATERIAL_TRACE_DIFFUSE(s, v, l) DiffusionMicrofiberEvaluate(s, v, l)
