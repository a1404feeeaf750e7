// Normal map: the shading normal from a tangent-space or object-space map. The texel decodes as
// texel * uNormalMapScale + uNormalMapBias (flips are negative scales); Generate Z rebuilds z
// from x and y. uNormalMapParams follows the mesh's tangent-space method: x orthogonalises the
// tangent against the normal, y rebuilds the bitangent from the two, z renormalises the
// perturbed normal in tangent space (methods that expect an unnormalised basis leave it off).
#include "../matcommon.h"

MAT_MAP(tNormalMap);
uniform float4x4 uNormalMapObjectSpaceMatrix;
uniform int uNormalMapObjectSpace;
uniform float3 uNormalMapScale;
uniform float3 uNormalMapBias;
uniform float3 uNormalMapParams;
uniform int uNormalMapGenerateZ;

float3 SurfaceNormalDecode(float3 p_texel, float3 p_scale, float3 p_bias, int p_generateZ)
{
  float3 t = p_texel * p_scale + p_bias;
  if (p_generateZ != 0) t.z = sqrt(saturate(1.0 - dot(t.xy, t.xy))) * sign(p_scale.z);
  return t;
}

// The tangent-space vector t in the surface's frame.
float3 SurfaceTangentToLight(MaterialState s, float3 t)
{
  float3 tangent = s.tangent;
  float3 bitangent = s.bitangent;
  if (uNormalMapParams.x > 0.5) tangent = normalize(tangent - s.normal * dot(s.normal, tangent));
  if (uNormalMapParams.y > 0.5) bitangent = cross(s.normal, tangent) * (dot(cross(s.normal, s.tangent), s.bitangent) < 0.0 ? -1.0 : 1.0);
  if (uNormalMapParams.z > 0.5) t = normalize(t);
  return normalize(tangent * t.x + bitangent * t.y + s.normal * t.z);
}

void SurfaceNormalMap(inout MaterialState s)
{
  float3 t = SurfaceNormalDecode(MAT_NORMAL_MAP2D(tNormalMap, s.texCoord).xyz, uNormalMapScale, uNormalMapBias,
                                 uNormalMapGenerateZ);
  if (uNormalMapObjectSpace != 0)
    s.normal = normalize(mul(uNormalMapObjectSpaceMatrix, float4(t, 0.0)).xyz);
  else
    s.normal = SurfaceTangentToLight(s, t);
}

#define MATERIAL_SURFACE(s) SurfaceNormalMap(s)
