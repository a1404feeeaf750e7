// Shadow catcher: its alpha fades out with the distance d from the middle of its plane,
// measured in the plane's texture coordinates (d = 1 at the middle of each edge of the generated
// plane, however large the catcher is placed and whatever the scene's units), alpha x
// (1 - saturate(d x r)^falloff) for uShadowCatcherFadeParams = (r, falloff); a negative r turns
// the fade off. The result is dithered like the dither subroutine's alpha.
#include "../matcommon.h"

uniform float2 uShadowCatcherFadeParams;

float ShadowCatcherFade(MaterialState s)
{
  if (uShadowCatcherFadeParams.x < 0.0) return 1.0;
  float d = length(s.texCoord * 2.0 - 1.0);
  // An infinite r (radius 0) leaves only the centre itself.
  float t = d > 0.0 ? saturate(d * uShadowCatcherFadeParams.x) : 0.0;
  return 1.0 - pow(t, max(uShadowCatcherFadeParams.y, 1e-3));
}

void TransparencyShadowCatcher(inout MaterialState s, float4 p_fragCoord)
{
  s.alpha = TransparencyAlpha(s) * ShadowCatcherFade(s);
  TransparencyDitherApply(s, p_fragCoord);
}

#define MATERIAL_TRANSPARENCY(s, p) TransparencyShadowCatcher(s, p)
#define MATERIAL_TRANSPARENCY_TRACE(s, pixel) s.alpha = TransparencyAlpha(s) * ShadowCatcherFade(s)
