// Shadow catcher in the traced passes: a white diffuse surface whose light is compared with
// the sky's to give the shadow (uShadowCatcherIndirect: indirect light darkens it too).
#include "../matcommon.h"

uniform int uShadowCatcherIndirect;

void AlbedoShadowCatcher(inout MaterialState s)
{
  s.albedo = float3(1.0, 1.0, 1.0);
  s.alpha = 1.0;
}

#define MATERIAL_ALBEDO(s) AlbedoShadowCatcher(s)
