// Lambert diffusion for the traced passes: evaluation and cosine-weighted sampling in the
// frame of the normal.
#ifndef MAT_SAMPLE_LAMBERTIAN
#define MAT_SAMPLE_LAMBERTIAN
#include "../matcommon.h"

float3 DiffusionLambertianEvaluate(float3 p_albedo, float3 p_normal, float3 p_light)
{
  return p_albedo * (saturate(dot(p_normal, p_light)) / MAT_PI);
}

// A direction for the uniform numbers u (pdf = cos / pi).
float3 DiffusionLambertianSample(float3 p_normal, float2 p_u, out float r_pdf)
{
  float3 up = abs(p_normal.z) < 0.999 ? float3(0.0, 0.0, 1.0) : float3(1.0, 0.0, 0.0);
  float3 tx = normalize(cross(up, p_normal));
  float3 ty = cross(p_normal, tx);
  float r = sqrt(p_u.x);
  float phi = 2.0 * MAT_PI * p_u.y;
  float z = sqrt(max(1.0 - p_u.x, 0.0));
  r_pdf = z / MAT_PI;
  return tx * (r * cos(phi)) + ty * (r * sin(phi)) + p_normal * z;
}

// The traced merge's diffuse lobe (f cos, to be divided by the pdf of the cosine sample).
#ifndef MATERIAL_TRACE_DIFFUSE
#define MATERIAL_TRACE_DIFFUSE(s, v, l) DiffusionLambertianEvaluate(s.albedo, s.normal, l)
#endif
#endif
