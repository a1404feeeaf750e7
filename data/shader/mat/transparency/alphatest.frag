// Cutout: the surface is discarded where its alpha is below uAlphaTestValue (0 in the export
// pass). The traced hits only take the alpha: they have no fragments to discard.
#include "../matcommon.h"

uniform float uAlphaTestValue;

void TransparencyAlphaTest(inout MaterialState s)
{
  s.alpha = TransparencyAlpha(s);
#ifndef MAT_TRANSPARENCY_NO_DISCARD
  clip(s.alpha - uAlphaTestValue);
#endif
}

#define MATERIAL_TRANSPARENCY(s, p) TransparencyAlphaTest(s)
#define MATERIAL_TRANSPARENCY_TRACE(s, pixel) TransparencyAlphaTest(s)
