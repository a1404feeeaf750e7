// Volumetric subsurface scattering in the traced passes: the ray enters the medium refracted
// in a cone that narrows as the phase function leans forward, carrying the scatter colour;
// the medium's extinction (SubsurfaceMediumExtinction) acts along the walk inside.
#include "../matcommon.h"

float3 SubsurfaceScatterDirection(MaterialState s, float3 p_view, float2 p_u, out float3 r_weight)
{
  float forward = SubsurfaceMediumPhase(1.0) / max(SubsurfaceMediumPhase(1.0) + SubsurfaceMediumPhase(-1.0), 1e-6);
  r_weight = s.albedo * SubsurfaceTraceColor(s) * uScatterDepth.w;
  float3 n = -s.normal;
  float3 up = abs(n.z) < 0.999 ? float3(0.0, 0.0, 1.0) : float3(1.0, 0.0, 0.0);
  float3 tx = normalize(cross(up, n));
  float3 ty = cross(n, tx);
  float r = sqrt(p_u.x) * (1.0 - forward);
  float phi = 2.0 * MAT_PI * p_u.y;
  return normalize(tx * (r * cos(phi)) + ty * (r * sin(phi)) + n);
}

#define MATERIAL_TRACE_TRANSMISSION(s, v, u, w) SubsurfaceScatterDirection(s, v, u, w)
#define MATERIAL_TRACE_FUZZ(s, v) SubsurfaceTraceFuzz(s, v)
