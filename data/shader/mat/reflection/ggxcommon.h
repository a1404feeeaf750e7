// The GGX lobe shared by the reflection sources: distribution with height-correlated Smith
// visibility, Schlick's Fresnel, and the sky's reflection cube read over the lobe at a table of
// Hammersley half vectors (ggxenvironment.h).
#include "../matcommon.h"

#ifndef MAT_GGX_COMMON
#define MAT_GGX_COMMON
MAT_TEXTURECUBE(tReflectionCubeMap);
#include "ggxenvironment.h"

// D times the height-correlated visibility, times the cosine of the light.
float GGXLobe(float a, float nh, float nl, float nv)
{
  float a2 = a * a;
  float t = nh * nh * (a2 - 1.0) + 1.0;
  float d = a2 / (MAT_PI * t * t);
  float lv = nl * sqrt(nv * nv * (1.0 - a2) + a2);
  float ll = nv * sqrt(nl * nl * (1.0 - a2) + a2);
  return d * 0.5 / max(lv + ll, 1e-6) * nl;
}

float3 GGXSchlick(float3 p_f0, float3 p_f90, float p_vh)
{
  float f = pow(1.0 - saturate(p_vh), 5.0);
  return p_f0 + (p_f90 - p_f0) * f;
}

#endif
