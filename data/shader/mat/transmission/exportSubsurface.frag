// Export of a subsurface surface: the scatter colour (its map times the colour) and the
// translucency colour, for the viewer's own skin shading.
#include "../matcommon.h"

MAT_MAP(tScatterMap);
uniform int uScatterMapGrayscale;
uniform float4 uScatterColor;
uniform float4 uScatterFuzz;

void SubsurfaceExport(inout MaterialState s)
{
  float3 texel = MAT_MAP2D(tScatterMap, s.texCoord).rgb;
  if (uScatterMapGrayscale != 0) texel = texel.rrr;
  s.scatterColor = texel * uScatterColor.rgb;
  s.translucencyColor = uScatterColor.rgb * s.transmissivity;
}

#define MATERIAL_TRANSMISSION(s) SubsurfaceExport(s)
