// Light pass: direct light, occlusion and shadows on the surface, emission added.
#include "../matcommon.h"
#include "lightCommon.h"

USE_TEXTURE2D(tShadow);
USE_TEXTURE2D(tSceneOcclusion);
USE_TEXTURE2D(tSceneReflectionMask);
uniform int uOcclusionComposite;
uniform float3 uOcclusionColor;
uniform int uShadingComponents;
uniform float4x4 uModelMatrix;
uniform float4x4 uModelInverseTransposeMatrix;

float4 MergeLight(MaterialState s, float4 p_fragCoord)
{
  materialDirectLight(s);
  float2 screen = (p_fragCoord.xy + uScreenTexCoordScaleBias.zw) * uScreenTexCoordScaleBias.xy;
  float occlusion = s.occlusion;
  if (uOcclusionComposite != 0) occlusion *= texture2DLod(tSceneOcclusion, screen, 0.0).r;
  float3 color = s.albedo * s.diffuseLight * occlusion + s.reflectivity * s.specularLight + s.emission;
  color = lerp(color, color * uOcclusionColor, (uOcclusionComposite & 4) != 0 ? 1.0 - occlusion : 0.0);
  color *= lerp(1.0, texture2DLod(tShadow, screen, 0.0).r, uLightShadowCount > 0 ? 1.0 : 0.0);
  return float4(color, s.alpha);
}
