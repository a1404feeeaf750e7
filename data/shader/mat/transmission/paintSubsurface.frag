// Paint pass of a subsurface surface: the albedo as the export shows it.
#include "../matcommon.h"

MAT_MAP(tScatterMap);
uniform int uScatterMapGrayscale;
uniform float4 uScatterColor;

void SubsurfacePaint(inout MaterialState s)
{
  float3 texel = MAT_MAP2D(tScatterMap, s.texCoord).rgb;
  if (uScatterMapGrayscale != 0) texel = texel.rrr;
  s.albedo *= lerp(float3(1.0, 1.0, 1.0), texel * uScatterColor.rgb, 0.25 * s.transmissivity);
}

#define MATERIAL_TRANSMISSION(s) SubsurfacePaint(s)
