// The alpha of a transparent surface: the albedo's alpha or a channel of the alpha map, times
// the subroutine's "Alpha" (uUseAlbedoAlpha holds it in x for the albedo, in y for the map).
#include "../matcommon.h"

#ifndef MAT_TRANSPARENCY_ALPHA_BASE
#define MAT_TRANSPARENCY_ALPHA_BASE
MAT_TEXTURE2D(tAlphaMap);
uniform float4 uAlphaSwizzle;
uniform float2 uUseAlbedoAlpha;

float TransparencyAlpha(MaterialState s)
{
  return s.alpha * uUseAlbedoAlpha.x + dot(MAT_TEX2D(tAlphaMap, s.texCoord), uAlphaSwizzle) * uUseAlbedoAlpha.y;
}
#endif

#if defined(MATERIAL_PASS_RT_PRIMARYHIT) || defined(MATERIAL_PASS_RT_SECONDARYHIT) || defined(LAYER_COMPUTE)
  #define MAT_TRANSPARENCY_NO_DISCARD 1
#endif
// Nor in the export pass, which stores the alpha itself as the opacity of its maps: a texel
// that a dither would drop must keep its colour and its alpha.
#if defined(MATERIAL_PASS_EXPORT) && !defined(MAT_TRANSPARENCY_NO_DISCARD)
  #define MAT_TRANSPARENCY_NO_DISCARD 1
#endif
