// A thin translucent surface in the traced passes: light passes straight through, coloured by
// the translucency, or is spread over the back hemisphere by the scatter.
#include "../matcommon.h"

float3 ThinSurfaceTraceDirection(MaterialState s, float3 p_view, float2 p_u, out float3 r_weight)
{
  r_weight = ThinSurfaceColor(s);
  if (p_u.x >= uThinSurfaceScatter) return -p_view;
  float u = p_u.x / max(uThinSurfaceScatter, 1e-4);
  float3 n = -s.normal;
  float3 up = abs(n.z) < 0.999 ? float3(0.0, 0.0, 1.0) : float3(1.0, 0.0, 0.0);
  float3 tx = normalize(cross(up, n));
  float3 ty = cross(n, tx);
  float r = sqrt(u);
  float phi = 2.0 * MAT_PI * p_u.y;
  return tx * (r * cos(phi)) + ty * (r * sin(phi)) + n * sqrt(max(1.0 - u, 0.0));
}

#define MATERIAL_TRACE_TRANSMISSION(s, v, u, w) ThinSurfaceTraceDirection(s, v, u, w)
