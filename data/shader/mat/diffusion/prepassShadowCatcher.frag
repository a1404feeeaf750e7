// Shadow catcher in the prepass: a white, rough, non-reflective surface, whatever albedo
// subroutine the material has besides (an imported shadow matte keeps its albedo map).
#include "../matcommon.h"

void PrepassShadowCatcher(inout MaterialState s)
{
  s.albedo = float3(1.0, 1.0, 1.0);
  s.reflectivity = float3(0.0, 0.0, 0.0);
  s.gloss = 0.0;
}

#undef MATERIAL_ALBEDO
#define MATERIAL_ALBEDO(s) PrepassShadowCatcher(s)
