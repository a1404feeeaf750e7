// Lambert diffusion: of each light by the cosine, of the sky by its nine spherical-harmonics
// coefficients of irradiance over pi (premultiplied by the basis constants and the sky's
// brightness, so that a uniform sky of radiance L gives L).
#ifndef MAT_DIFFUSION_LAMBERTIAN
#define MAT_DIFFUSION_LAMBERTIAN
#include "../matcommon.h"

float3 DiffusionLambertianEnv(float3 p_albedo, float3 p_irradiance)
{
  return p_albedo * p_irradiance;
}

#ifdef MATERIAL_PASS_LIGHT
uniform float4 uDiffuseLightSphere[9];

float3 DiffusionLambertianSphere(float3 n)
{
  float3 c = uDiffuseLightSphere[0].rgb + uDiffuseLightSphere[1].rgb * n.y + uDiffuseLightSphere[2].rgb * n.z +
             uDiffuseLightSphere[3].rgb * n.x + uDiffuseLightSphere[4].rgb * n.x * n.y +
             uDiffuseLightSphere[5].rgb * n.y * n.z + uDiffuseLightSphere[6].rgb * (3.0 * n.z * n.z - 1.0) +
             uDiffuseLightSphere[7].rgb * n.x * n.z + uDiffuseLightSphere[8].rgb * (n.x * n.x - n.y * n.y);
  return max(c, 0.0);
}

float DiffusionLambertianLight(MaterialState s, float3 p_view, float3 p_light)
{
  return saturate(dot(s.normal, p_light));
}

#define MATERIAL_DIFFUSION_LIGHT(s, v, l) DiffusionLambertianLight(s, v, l)
#define MATERIAL_DIFFUSION_ENV(s) DiffusionLambertianSphere(s.normal)
#endif
#endif
