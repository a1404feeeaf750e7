// Refraction in the traced passes: the continuing ray bends by the ratio of the indices (a
// glossier lobe with the roughness bias) and carries the tint.
#include "../matcommon.h"

float3 RefractionTraceDirection(MaterialState s, float3 p_view, float2 p_u, out float3 r_weight)
{
  float eta = max(uRefractionMediumIOR, 1e-3) / RefractionTraceIndex(s);
  float3 direction = refract(-p_view, s.normal, eta);
  if (dot(direction, direction) < 1e-8) direction = reflect(-p_view, s.normal);
  float roughness = saturate(1.0 - s.gloss - uRefractionGlossBias);
  float3 up = abs(direction.z) < 0.999 ? float3(0.0, 0.0, 1.0) : float3(1.0, 0.0, 0.0);
  float3 tx = normalize(cross(up, direction));
  float3 ty = cross(direction, tx);
  float spread = roughness * roughness * sqrt(p_u.x);
  float phi = 2.0 * MAT_PI * p_u.y;
  // With a depth the medium's extinction acts along the path inside; without one the tint
  // applies at the surface.
  float3 tint = RefractionTraceTint(s);
  float3 extinction = MediumTraceExtinction(s, tint);
  r_weight = extinction.x + extinction.y + extinction.z > 0.0 ? float3(1.0, 1.0, 1.0) : tint;
  return normalize(direction + (tx * cos(phi) + ty * sin(phi)) * spread);
}

#define MATERIAL_TRACE_TRANSMISSION(s, v, u, w) RefractionTraceDirection(s, v, u, w)
// The hit shading bends rays itself through the surface (entering and leaving the medium).
#define MATERIAL_TRACE_REFRACTION_INDEX(s) RefractionTraceIndex(s)
#define MATERIAL_TRACE_REFRACTION_TINT(s) RefractionTraceTint(s)
#define MATERIAL_TRACE_MEDIUM_IOR uRefractionMediumIOR
