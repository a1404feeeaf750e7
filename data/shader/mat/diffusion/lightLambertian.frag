// Lambert diffusion of an environment irradiance.
#include "../matcommon.h"

float3 DiffusionLambertianEnv(float3 p_albedo, float3 p_irradiance)
{
  return p_albedo * p_irradiance;
}
