// Anisotropic reflection in the export pass: the stretch direction for the exported maps.
#include "../matcommon.h"

MAT_MAP(_p(tAnisoDirectionMap));
uniform float2 _p(uAnisoDirectionMapScaleBias);
uniform float4 _p(uAnisoRotation);
uniform float2 _p(uAnisoAspect);

float2 ReflectionAniso(float2 p_texCoord)
{
  float2 d = MAT_MAP2D(_p(tAnisoDirectionMap), p_texCoord).xy * _p(uAnisoDirectionMapScaleBias).x +
             _p(uAnisoDirectionMapScaleBias).y;
  float4 r = _p(uAnisoRotation);
  return float2(d.x * r.x + d.y * r.z, d.x * r.y + d.y * r.w);
}

// The base layer's stretch direction goes into the exported direction map.
#ifndef SUBROUTINE_SECONDARY
void ReflectionAnisoExportDirection(inout MaterialState s)
{
  s.anisoDirection = float3(ReflectionAniso(s.texCoord), 0.0);
}
#define MATERIAL_ANISOTROPY(s) ReflectionAnisoExportDirection(s)
#endif
