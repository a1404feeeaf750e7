// Dither: a fragment survives where its alpha exceeds a 4 x 4 ordered-dither threshold shifted
// by uAlphaDitherOffset (new each frame, so that accumulated frames blend). With
// TransparencyDitherNoAlphaBase the shadow catcher supplies the alpha and the hook.
#include "../matcommon.h"

uniform float uAlphaDitherOffset;

float transparencyBayer(float2 p_fragCoord)
{
  uint2 p = uint2(p_fragCoord) & 3u;
  const float kMatrix[16] = {0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0, 3.0, 11.0, 1.0, 9.0, 15.0, 7.0, 13.0, 5.0};
  return (kMatrix[p.y * 4u + p.x] + 0.5) / 16.0;
}

void TransparencyDitherApply(inout MaterialState s, float4 p_fragCoord)
{
#ifndef MAT_TRANSPARENCY_NO_DISCARD
  clip(s.alpha - frac(transparencyBayer(p_fragCoord.xy) + uAlphaDitherOffset));
#endif
}

void TransparencyDither(inout MaterialState s, float4 p_fragCoord)
{
  s.alpha = TransparencyAlpha(s);
  TransparencyDitherApply(s, p_fragCoord);
}

#ifndef TransparencyDitherNoAlphaBase
#define MATERIAL_TRANSPARENCY(s, p) TransparencyDither(s, p)
#endif
