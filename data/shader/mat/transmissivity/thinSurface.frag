// The thin surface's translucency colour: a map times the colour, optionally times the albedo.
#ifndef MAT_TRANSMISSIVITY_THIN_SURFACE
#define MAT_TRANSMISSIVITY_THIN_SURFACE
#include "../matcommon.h"

uniform float uThinSurfaceScatter;
uniform float3 uThinSurfaceTranslucency;
uniform int uThinSurfaceUseAlbedo;
MAT_MAP(tThinSurfaceTranslucency);

float3 ThinSurfaceColor(MaterialState s)
{
  float3 color = MAT_MAP2D(tThinSurfaceTranslucency, s.texCoord).rgb * uThinSurfaceTranslucency;
  return uThinSurfaceUseAlbedo != 0 ? color * s.albedo : color;
}
#endif
