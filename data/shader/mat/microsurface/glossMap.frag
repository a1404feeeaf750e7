// Gloss (and roughness) map: gloss = channel * scale + bias; the roughness form's scale and
// bias already turn roughness into gloss.
#include "../matcommon.h"

MAT_MAP(_p(tGlossMap));
uniform float2 _p(uGlossScaleBias);
uniform float4 _p(uGlossSwizzle);

float MicrosurfaceGlossMap(float2 p_texCoord)
{
  float v = dot(MAT_MAP2D(_p(tGlossMap), p_texCoord), _p(uGlossSwizzle));
  return saturate(v * _p(uGlossScaleBias).x + _p(uGlossScaleBias).y);
}

#ifdef SUBROUTINE_SECONDARY
#define MATERIAL_MICROSURFACE_SECONDARY(s) s.clearcoatGloss = MicrosurfaceGlossMapSecondary(s.texCoord)
#else
#define MATERIAL_MICROSURFACE(s) s.gloss = MicrosurfaceGlossMap(s.texCoord)
#endif
