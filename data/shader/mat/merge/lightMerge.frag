// Light pass: direct light (each light through its own shadow mask), occlusion on the surface,
// sky light, reflections and emission added unshadowed.
#include "../matcommon.h"
#include "lightCommon.h"

USE_TEXTURE2D(tSceneOcclusion);
USE_TEXTURE2D(tSceneReflectionMask);
uniform int uOcclusionComposite;
uniform float3 uOcclusionColor;
uniform int uShadingComponents;
uniform float4x4 uModelMatrix;
uniform float4x4 uModelInverseTransposeMatrix;

// The layers, bottom up: diffusion (or, where the surface transmits, the light coming through
// it) under the base reflection, sheen over both, the clear coat on top; cavity darkens the
// diffuse and specular parts. Each layer passes on what its own reflection leaves (one minus its directional
// albedo), so that a white surface under a uniform sky shows the sky's radiance.
float4 MergeLight(MaterialState s, float4 p_fragCoord)
{
  float2 screen = (p_fragCoord.xy + uScreenTexCoordScaleBias.zw) * uScreenTexCoordScaleBias.xy;
#ifdef MATERIAL_SHADOW_CATCHER
  // A shadow catcher covers as much as the first shadow-mask light is shadowed.
  return float4(0.0, 0.0, 0.0, ShadowCatcherAlpha(s, materialLightMask(s, 0).r));
#endif
#ifdef MATERIAL_DIFFUSION_UNLIT
  return float4(s.albedo + s.emission, s.alpha);
#endif
  materialDirectLight(s);
  float3 view = materialView(s.position);
  float nv = saturate(dot(s.normal, view));
  float3 diffuseWeight = float3(1.0, 1.0, 1.0);
#ifdef MATERIAL_DIFFUSION_ENV
  s.diffuseLight += MATERIAL_DIFFUSION_ENV(s);
#endif
#ifdef MATERIAL_REFLECTION_ENV
  s.specularLight += MATERIAL_REFLECTION_ENV(s, view);
  float2 ab = materialGGXAlbedo(s.gloss, nv);
  diffuseWeight -= saturate(s.reflectivity * ab.x + s.fresnelColor * ab.y) * s.conserve;
#endif
  float occlusion = s.occlusion;
  // Without occlusion in the frame (LightingWithoutOcclusion) uOcclusionComposite is 0 and the
  // read is left out.
#ifndef LightingWithoutOcclusion
  if (uOcclusionComposite != 0) occlusion *= texture2DLod(tSceneOcclusion, screen, 0.0).r;
#endif
#ifdef MATERIAL_TRANSMISSION_ENV
  s.transmittedLight += MATERIAL_TRANSMISSION_ENV(s, view);
#endif
  // Where the surface transmits, the light coming through takes the diffuse part's place.
  float3 diffuse = lerp(s.albedo * s.diffuseLight * occlusion, s.transmittedLight, s.transmissivity);
  float3 color = diffuse * diffuseWeight * s.cavityDiffuse + s.specularLight * s.cavitySpecular;
#ifdef MATERIAL_SHEEN_ENV
  color = color * SheenBaseWeight(s, nv) + MATERIAL_SHEEN_ENV(s, view);
#endif
#ifdef MATERIAL_REFLECTION_ENV_SECONDARY
  float2 coat = materialGGXAlbedo(s.clearcoatGloss, nv);
  float3 coatAlbedo = saturate(s.clearcoatReflectivity * coat.x + coat.y) * s.filmTint;
  color = color * (1.0 - coatAlbedo) + MATERIAL_REFLECTION_ENV_SECONDARY(s, view);
#endif
  color += s.emission;
  color = lerp(color, color * uOcclusionColor, (uOcclusionComposite & 4) != 0 ? 1.0 - occlusion : 0.0);
  return float4(color, s.alpha);
}
