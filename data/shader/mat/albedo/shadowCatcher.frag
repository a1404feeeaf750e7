// Shadow catcher in the traced passes. A camera ray that meets it sees what lies behind it
// darkened by as much of its light as is blocked (mat.comp's hitShadeShadowCatcher): the lights'
// share and, with "Sky Shadow", the sky's, weighed by uShadowCatcherSkyShadow. Rays after the
// first bounce see a white diffuse surface, whatever albedo subroutine the material has besides.
#include "../matcommon.h"

uniform int uShadowCatcherIndirect;
uniform float uShadowCatcherSkyShadow;

void AlbedoShadowCatcher(inout MaterialState s)
{
  s.albedo = float3(1.0, 1.0, 1.0);
  s.alpha = 1.0;
}

#undef MATERIAL_ALBEDO
#define MATERIAL_ALBEDO(s) AlbedoShadowCatcher(s)
#define MATERIAL_TRACE_SHADOW_CATCHER 1
