// Shadow map pass: the surface's distance from the light's eye (the view-space length, which
// the shadow resolve and the fog compare against for every kind of light map); a surface
// without coverage leaves nothing.
#include "../matcommon.h"

float4 MergeShadowMap(MaterialState s)
{
  clip(s.alpha - 0.5);
  return float4(length(s.position), 0.0, 0.0, 0.0);
}
