// Shadow catcher in the prepass: a white, rough, non-reflective surface.
#include "../matcommon.h"

void PrepassShadowCatcher(inout MaterialState s)
{
  s.albedo = float3(1.0, 1.0, 1.0);
  s.reflectivity = float3(0.0, 0.0, 0.0);
  s.gloss = 0.0;
}

#define MATERIAL_ALBEDO(s) PrepassShadowCatcher(s)
