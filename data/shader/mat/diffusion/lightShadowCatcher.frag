// Shadow catcher in the light pass: its coverage is as much as the surface is shadowed, a
// black shadow over what lies behind it.
#include "../matcommon.h"

float ShadowCatcherAlpha(MaterialState s, float p_shadow)
{
  return saturate(1.0 - p_shadow) * s.alpha;
}

#ifdef MATERIAL_PASS_LIGHT
#define MATERIAL_SHADOW_CATCHER 1
#endif
