// Fluorescence: the sky's light falling on the surface, weighted towards short wavelengths
// (uFluorescentSphere: nine premultiplied harmonics of 0.1 R + 0.2 G + 0.6 B), re-emitted in
// the subroutine's colour.
#include "../matcommon.h"

MAT_MAP(uFluorescentMap);
uniform float3 uFluorescentColor;
#if !defined(MATERIAL_PASS_EXPORT)
uniform float uFluorescentSphere[9];
#endif

void EmissiveFluorescent(inout MaterialState s)
{
#if !defined(MATERIAL_PASS_EXPORT)
  float3 n = s.normal;
  float e = uFluorescentSphere[0] +
            (uFluorescentSphere[1] * n.y + uFluorescentSphere[2] * n.z + uFluorescentSphere[3] * n.x) * (2.0 / 3.0) +
            (uFluorescentSphere[4] * n.x * n.y + uFluorescentSphere[5] * n.y * n.z +
             uFluorescentSphere[6] * (3.0 * n.z * n.z - 1.0) + uFluorescentSphere[7] * n.x * n.z +
             uFluorescentSphere[8] * (n.x * n.x - n.y * n.y)) * 0.25;
  s.emission += MAT_MAP2D(uFluorescentMap, s.texCoord).rgb * uFluorescentColor * max(e, 0.0);
#endif
}

#define MATERIAL_EMISSION(s) EmissiveFluorescent(s)
