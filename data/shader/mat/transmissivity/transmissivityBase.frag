// The transmission mask every transmission subroutine shares: how much of the surface lets
// light through (a map channel, scaled and biased for inversion; with "Use Albedo Alpha" also
// where the albedo is transparent).
#ifndef MAT_TRANSMISSIVITY_BASE
#define MAT_TRANSMISSIVITY_BASE
#include "../matcommon.h"

MAT_MAP(tTransmissivityMap);
uniform int uTransmissivityUseAlbedoAlpha;
uniform float2 uTransmissivityScaleBias;
uniform float4 uTransmissivitySwizzle;

float TransmissivityMask(MaterialState s)
{
  float m = saturate(dot(MAT_MAP2D(tTransmissivityMap, s.texCoord), uTransmissivitySwizzle) *
                     uTransmissivityScaleBias.x + uTransmissivityScaleBias.y);
  if (uTransmissivityUseAlbedoAlpha != 0) m *= 1.0 - s.alpha;
  return m;
}

#define MATERIAL_TRANSMISSIVITY(s) s.transmissivity = TransmissivityMask(s)
#endif
