// Prepass of a subsurface surface: its albedo is stored in the scatter colour's hue, so that
// screen-space effects see the colour light takes below the surface.
#include "../matcommon.h"

MAT_MAP(tFuzzMap);
uniform float4 uScatterColor;
uniform float4 uTranslucencyColor;

void SubsurfacePrepass(inout MaterialState s)
{
  s.albedo *= lerp(float3(1.0, 1.0, 1.0), uScatterColor.rgb, 0.25);
}

#define MATERIAL_TRANSMISSION(s) SubsurfacePrepass(s)
