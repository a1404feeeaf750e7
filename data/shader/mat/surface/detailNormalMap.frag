// Detail normals: a second, tiled normal map blended over the base map by a weight map,
// (reoriented: the detail normal is rotated into the frame of the base normal).
#include "../matcommon.h"

MAT_MAP(tDetailNormalMap);
MAT_MAP(tDetailWeightMap);
uniform float4 uDetailTiling;
uniform float uDetailWeight;
uniform float uDetailUseSecondaryUV;
uniform float3 uDetailNormalMapScale;
uniform float3 uDetailNormalMapBias;
uniform float4 uDetailWeightSwizzle;

void SurfaceDetailNormalMap(inout MaterialState s)
{
  float3 base = SurfaceNormalDecode(MAT_NORMAL_MAP2D(tNormalMap, s.texCoord).xyz, uNormalMapScale, uNormalMapBias,
                                    uNormalMapGenerateZ);
  // The second texture coordinate set is not carried by the varyings: the first stands in.
  float2 uv = s.texCoord * uDetailTiling.xy + uDetailTiling.zw;
  float3 detail = SurfaceNormalDecode(MAT_MAP2D(tDetailNormalMap, uv).xyz, uDetailNormalMapScale,
                                      uDetailNormalMapBias, 0);
  float weight = saturate(dot(MAT_MAP2D(tDetailWeightMap, s.texCoord), uDetailWeightSwizzle)) * uDetailWeight;
  float3 b = base + float3(0.0, 0.0, 1.0);
  float3 d = detail * float3(-1.0, -1.0, 1.0);
  float3 blended = b * dot(b, d) / max(b.z, 1e-4) - d;
  float3 t = normalize(lerp(base, blended, weight));
  if (uNormalMapObjectSpace != 0)
    s.normal = normalize(mul(uNormalMapObjectSpaceMatrix, float4(t, 0.0)).xyz);
  else
    s.normal = SurfaceTangentToLight(s, t);
}

#undef MATERIAL_SURFACE
#define MATERIAL_SURFACE(s) SurfaceDetailNormalMap(s)
