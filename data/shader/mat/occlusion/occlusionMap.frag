// Baked occlusion: a map channel (or, with a vertex channel chosen, the vertex colour's channel
// times it), scaled towards 1 by the strength, and cavity darkening of the diffuse and
// specular light. The export pass (OCCLUSION_EXPORT) bakes both into the albedo.
#ifndef MAT_OCCLUSION_MAP
#define MAT_OCCLUSION_MAP
#include "../matcommon.h"

MAT_MAP(tAmbientOcclusionTexture);
uniform float4 uAmbientOcclusionSwizzle;
uniform float4 uAmbientOcclusionVertexSwizzle;
uniform float uAmbientOcclusionVertexEnable;
uniform float2 uAmbientOcclusionStrength;
uniform float uAmbientOcclusionUseSecondaryUV;
MAT_MAP(tCavityTexture);
uniform float4 uCavitySwizzle;
uniform float4 uCavityStrength;

void OcclusionMap(inout MaterialState s)
{
  float2 uv = uAmbientOcclusionUseSecondaryUV > 0.5 ? s.texCoord1 : s.texCoord;
  float ao = saturate(dot(MAT_MAP2D(tAmbientOcclusionTexture, uv), uAmbientOcclusionSwizzle));
  float vertex = dot(s.vertexColor, uAmbientOcclusionVertexSwizzle) + uAmbientOcclusionVertexEnable;
  ao *= saturate(vertex);
  s.occlusion *= ao * uAmbientOcclusionStrength.x + uAmbientOcclusionStrength.y;
  float cavity = saturate(dot(MAT_MAP2D(tCavityTexture, uv), uCavitySwizzle));
  s.cavityDiffuse *= cavity * uCavityStrength.x + uCavityStrength.y;
  s.cavitySpecular *= cavity * uCavityStrength.z + uCavityStrength.w;
#ifdef MATERIAL_OCCLUSION_CURVATURE
  MATERIAL_OCCLUSION_CURVATURE(s);
#endif
#ifdef OCCLUSION_EXPORT
  s.albedo *= s.occlusion * s.cavityDiffuse;
#endif
}

#define MATERIAL_OCCLUSION(s) OcclusionMap(s)
#endif
