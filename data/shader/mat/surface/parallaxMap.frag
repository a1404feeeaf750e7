// Parallax: the texture coordinates shifted along the view direction by the height map
// (uParallaxDepthOffset: depth, 1 - depth centre), then the normal map read there.
#include "../matcommon.h"

MAT_MAP(tParallaxHeightMap);
uniform float2 uParallaxDepthOffset;
uniform float4 uParallaxSwizzle;

void SurfaceParallaxMap(inout MaterialState s)
{
  float3 view = materialView(s.position);
  float2 tangentView = float2(dot(view, s.tangent), dot(view, s.bitangent)) / max(dot(view, s.normal), 0.1);
  float height = dot(MAT_MAP2D(tParallaxHeightMap, s.texCoord), uParallaxSwizzle);
  s.texCoord += tangentView * (height - uParallaxDepthOffset.y) * uParallaxDepthOffset.x;
#ifdef MATERIAL_SURFACE
  SurfaceNormalMap(s);
#endif
}

#undef MATERIAL_SURFACE
#define MATERIAL_SURFACE(s) SurfaceParallaxMap(s)
