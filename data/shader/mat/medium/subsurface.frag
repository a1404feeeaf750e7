// The medium below a volumetric subsurface: extinction per scene unit from the per-channel
// mean free path, and the Henyey-Greenstein phase function of its anisotropy.
#include "../transmissivity/subsurfacetrace.h"

uniform float uScatterAnisotropy;

float3 SubsurfaceMediumExtinction()
{
  return 1.0 / max(uScatterDepth.xyz, float3(1e-6, 1e-6, 1e-6));
}

float SubsurfaceMediumPhase(float p_cosine)
{
  float g = uScatterAnisotropy;
  float d = 1.0 + g * g - 2.0 * g * p_cosine;
  return (1.0 - g * g) / (4.0 * MAT_PI * d * sqrt(max(d, 1e-6)));
}
