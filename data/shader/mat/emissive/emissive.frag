// Emission from a map times a colour (the intensity already applied), plus an unscaled glow.
#include "../matcommon.h"

MAT_MAP(tEmissiveMap);
uniform int uEmissiveMapGrayscale;
uniform float3 uEmissiveColor;
uniform float3 uEmission;
uniform float uEmissionUseSecondaryUV;

void EmissiveMap(inout MaterialState s)
{
  float3 texel = MAT_MAP2D(tEmissiveMap, uEmissionUseSecondaryUV > 0.5 ? s.texCoord1 : s.texCoord).rgb;
  if (uEmissiveMapGrayscale != 0) texel = texel.rrr;
  s.emission += texel * uEmissiveColor + uEmission;
}

#define MATERIAL_EMISSION(s) EmissiveMap(s)
