// Subsurface diffusion in the traced passes: the ray enters the surface and leaves it again
// after a walk whose length follows the mean free path; here the exit is taken at the entry
// point with a cosine-distributed direction and the albedo's colour, weighted by w.
#include "../matcommon.h"

float3 SubsurfaceDiffusionDirection(MaterialState s, float3 p_view, float2 p_u, out float3 r_weight)
{
  float3 n = s.normal;
  float3 up = abs(n.z) < 0.999 ? float3(0.0, 0.0, 1.0) : float3(1.0, 0.0, 0.0);
  float3 tx = normalize(cross(up, n));
  float3 ty = cross(n, tx);
  float r = sqrt(p_u.x);
  float phi = 2.0 * MAT_PI * p_u.y;
  r_weight = s.albedo * SubsurfaceTraceColor(s) * uScatterDepth.w;
  return tx * (r * cos(phi)) + ty * (r * sin(phi)) + n * sqrt(max(1.0 - p_u.x, 0.0));
}

#define MATERIAL_TRACE_TRANSMISSION(s, v, u, w) SubsurfaceDiffusionDirection(s, v, u, w)
#define MATERIAL_TRACE_FUZZ(s, v) SubsurfaceTraceFuzz(s, v)
