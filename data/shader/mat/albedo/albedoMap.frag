// Albedo map: texture times colour; a one-channel texture is grey.
#include "../matcommon.h"

MAT_MAP(tAlbedoMap);
uniform int uAlbedoMapGrayscale;
uniform float3 uAlbedoMapColor;

void AlbedoMap(inout MaterialState s)
{
  float4 texel = MAT_MAP2D(tAlbedoMap, s.texCoord);
  if (uAlbedoMapGrayscale != 0) texel.rgb = texel.rrr;
  s.albedo = texel.rgb * uAlbedoMapColor;
  s.alpha = texel.a;
}

#define MATERIAL_ALBEDO(s) AlbedoMap(s)
