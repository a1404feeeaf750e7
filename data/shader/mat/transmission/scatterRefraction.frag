// Light scattered inside a refractive medium: the sky's light from all around (its harmonics),
// in the scatter colour, where the medium scatters instead of passing the background through.
#include "../matcommon.h"

uniform float4 uRefractionLightSphere[9];

void RefractionScatterLight(inout MaterialState s)
{
  RefractionLight(s);
  float3 around = 0.5 * (materialSphereIrradiance(uRefractionLightSphere, s.normal) +
                         materialSphereIrradiance(uRefractionLightSphere, -s.normal));
  s.transmittedLight += around * MediumScatterAmount(s) * RefractionTint(s);
}

#define MATERIAL_TRANSMISSION(s) RefractionScatterLight(s)
