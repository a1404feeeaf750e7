// Scatter prepass: the light entering the surface, its colour and the scatter direction.
#include "../matcommon.h"
#include "lightCommon.h"

float4 MergeScatterUnused(MaterialState s) { return float4(s.albedo, 1.0); }

void MergeScatter(MaterialState s, out float4 r_light, out float4 r_color, out float4 r_direction)
{
  materialDirectLight(s);
#ifdef MATERIAL_SCATTER_PREPASS
  MATERIAL_SCATTER_PREPASS(s);
#endif
  r_light = float4(s.diffuseLight, 1.0);
  r_color = float4(sqrt(saturate(s.albedo)), s.alpha);
  r_direction = float4(s.normal * 0.5 + 0.5, 1.0);
}
