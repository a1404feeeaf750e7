// Export of a subsurface surface: the albedo takes a share of the scatter colour and the fuzz,
// the way the surface reads when the scattering cannot be drawn.
#include "../matcommon.h"

MAT_MAP(tScatterMap);
uniform int uScatterMapGrayscale;
uniform float4 uScatterColor;
uniform float4 uScatterFuzz;

void SubsurfaceExport(inout MaterialState s)
{
  float3 texel = MAT_MAP2D(tScatterMap, s.texCoord).rgb;
  if (uScatterMapGrayscale != 0) texel = texel.rrr;
  float3 scatter = lerp(float3(1.0, 1.0, 1.0), texel * uScatterColor.rgb, 0.25 * s.transmissivity);
  s.albedo = saturate(s.albedo * scatter + uScatterFuzz.rgb * 0.05);
}

#define MATERIAL_TRANSMISSION(s) SubsurfaceExport(s)
