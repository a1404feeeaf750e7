// Advanced microsurface: the channel mapped into [minimum, maximum] (reversed for roughness
// maps), shaped by an exponent and smoothed towards the horizon.
#include "../matcommon.h"

MAT_MAP(_p(tMicrosurfaceMap));
uniform float2 _p(uMicrosurfaceScaleBias);
uniform float4 _p(uMicrosurfaceSwizzle);
uniform float _p(uMicrosurfaceExponent);
uniform float _p(uMicrosurfaceHorizonSmooth);

float MicrosurfaceAdvancedMap(MaterialState s)
{
  float v = dot(MAT_MAP2D(_p(tMicrosurfaceMap), s.texCoord), _p(uMicrosurfaceSwizzle));
  float gloss = pow(saturate(v * _p(uMicrosurfaceScaleBias).x + _p(uMicrosurfaceScaleBias).y),
                    max(_p(uMicrosurfaceExponent), 0.01));
  float grazing = 1.0 - saturate(dot(s.normal, materialView(s.position)));
  return lerp(gloss, 1.0, _p(uMicrosurfaceHorizonSmooth) * grazing * grazing * grazing * grazing);
}

#ifdef SUBROUTINE_SECONDARY
#define MATERIAL_MICROSURFACE_SECONDARY(s) s.clearcoatGloss = MicrosurfaceAdvancedMapSecondary(s)
#else
#define MATERIAL_MICROSURFACE(s) s.gloss = MicrosurfaceAdvancedMap(s)
#endif
