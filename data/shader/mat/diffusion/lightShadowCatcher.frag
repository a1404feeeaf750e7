// Shadow catcher in the light pass: its coverage is as much as the surface is shadowed, a
// black shadow over what lies behind it. The catcher's alpha (opacity, fade, map) is already
// carried by the fragments its transparency's dither keeps, so it does not scale the coverage
// a second time.
#include "../matcommon.h"

float ShadowCatcherAlpha(MaterialState s, float p_shadow)
{
  return saturate(1.0 - p_shadow);
}

#ifdef MATERIAL_PASS_LIGHT
#define MATERIAL_SHADOW_CATCHER 1
#endif
