// Black-body emission: the heat map places each point between the minimum and the maximum
// temperature (uEmissiveHeatRange x and y, kelvin); its colour comes from the spectrum texture,
// whose axis runs over reciprocal megakelvin (mireds) from 0 to 1000, and its radiance grows
// with the fourth power of the temperature (z: the scale at 6500 K). 0 K emits nothing. A typed
// temperature far past any star's stops growing at 65 MK and the radiance at 1e20, so that the
// fourth power never overflows into an infinity that the merge would turn into NaN.
#include "../matcommon.h"

MAT_TEXTURE2D(tEmissiveHeatSpectrum);
MAT_MAP(tEmissiveHeatMap);
uniform float3 uEmissiveHeatRange;

void EmissiveHeat(inout MaterialState s)
{
  float heat = saturate(MAT_MAP2D(tEmissiveHeatMap, s.texCoord).r);
  float kelvin = lerp(uEmissiveHeatRange.x, uEmissiveHeatRange.y, heat);
  if (kelvin <= 0.0) return;
  float mired = 1.0e6 / max(kelvin, 1.0);
  float3 color = MAT_TEX2DLOD(tEmissiveHeatSpectrum, float2(saturate(mired / 1000.0), 0.5), 0.0).rgb;
  float relative = min(kelvin / 6500.0, 1.0e4);
  s.emission += color * min(uEmissiveHeatRange.z * relative * relative * relative * relative, 1.0e20);
}

#define MATERIAL_EMISSION(s) EmissiveHeat(s)
