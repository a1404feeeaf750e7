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
// albedo), so that a white surface under a uniform sky shows the sky's radiance; its own light,
// of the sky and of the lights, lies over that undimmed.
// uShadingComponents: the lighting components the pass shows (the lighting component views;
// 255 everywhere else): 1 the albedo (else white), 2 the diffuse lobe with its sheen, 4 the
// reflection lobe with the clear coat, 32 the light coming through; every bit (255) also the
// emission. A left-out part drops from the sum as it stands there, so the parts add up to
// the whole. A surface sends out no negative light: typed values below 0 (a colour, an
// intensity, a glow, a scatter colour) could make the sum negative, and the result is held at 0
// as the tracer holds each sample.
float4 MergeLight(MaterialState s, float4 p_fragCoord)
{
  float2 screen = (p_fragCoord.xy + uScreenTexCoordScaleBias.zw) * uScreenTexCoordScaleBias.xy;
#ifdef MATERIAL_SHADOW_CATCHER
  // A shadow catcher covers as much as the first shadow-mask light is shadowed. It is drawn
  // with the multiply blend, so its colour is what it leaves of the background: one minus its
  // coverage (1 where nothing shadows it); the coverage goes to alpha.
  float catcherAlpha = ShadowCatcherAlpha(s, materialLightMask(s, 0).r);
  return float4(float3(1.0, 1.0, 1.0) * (1.0 - catcherAlpha), catcherAlpha);
#endif
  uint components = uint(uShadingComponents);
  bool masked = components != 255u;
#ifdef MATERIAL_DIFFUSION_UNLIT
  // An unlit surface has neither lobe: a view of components shows none of it.
  if (masked) return float4(0.0, 0.0, 0.0, s.alpha);
  return float4(max(s.albedo + s.emission, float3(0.0, 0.0, 0.0)), s.alpha);
#endif
  float diffuseShown = (components & 2u) != 0u ? 1.0 : 0.0;
  float reflectionShown = (components & 4u) != 0u ? 1.0 : 0.0;
  float transmissionShown = (components & 32u) != 0u ? 1.0 : 0.0;
  if (masked) {
    if ((components & 1u) == 0u) s.albedo = float3(1.0, 1.0, 1.0);
    s.emission = float3(0.0, 0.0, 0.0);
  }
  materialDirectLight(s);
  // The light from the lights, kept apart from the sky's for the scene occlusion's ambient-only
  // composite.
  float3 directDiffuse = s.diffuseLight;
  float3 view = materialView(s.position);
  float nv = saturate(dot(s.normal, view));
  float3 diffuseWeight = float3(1.0, 1.0, 1.0);
#ifdef MATERIAL_DIFFUSION_ENV
  s.diffuseLight += MATERIAL_DIFFUSION_ENV(s);
#endif
#ifdef MATERIAL_REFLECTION_ENV
  s.specularLight += MATERIAL_REFLECTION_ENV(s, view);
  // What the reflection lobe takes of the light: its own directional albedo where the lobe
  // is not GGX's (MATERIAL_REFLECTION_ALBEDO), else GGX's at the surface's gloss.
#ifdef MATERIAL_REFLECTION_ALBEDO
  float2 ab = MATERIAL_REFLECTION_ALBEDO(s, nv);
#else
  float2 ab = materialGGXAlbedo(s.gloss, nv);
#endif
  // The diffuse part gives up what its own (dielectric) reflection takes: the metal's share of
  // the reflectivity has no diffuse part below it, which metalness already took away.
  diffuseWeight -= saturate(materialConservingState(s).reflectivity * ab.x + s.fresnelColor * ab.y) * s.conserve;
#endif
  float occlusion = s.occlusion;
  // The scene's occlusion term, which leaves the light it covers tinted toward the occlusion
  // colour (black by default: the light is darkened by the term). uOcclusionComposite names the
  // light it covers: 1 the sky's diffuse light only (ambient), 2 all diffuse light, 4 the
  // reflections. Without occlusion in the frame (LightingWithoutOcclusion) it is 0 and the read
  // is left out.
  float3 sceneOcclusion = float3(1.0, 1.0, 1.0);
#ifndef LightingWithoutOcclusion
  if (uOcclusionComposite != 0)
    sceneOcclusion = lerp(uOcclusionColor, float3(1.0, 1.0, 1.0), texture2DLod(tSceneOcclusion, screen, 0.0).r);
#endif
  if ((uOcclusionComposite & 2) != 0) {
    s.diffuseLight *= sceneOcclusion;
    s.sheenLight *= sceneOcclusion;
  } else if ((uOcclusionComposite & 1) != 0) {
    s.diffuseLight = directDiffuse + (s.diffuseLight - directDiffuse) * sceneOcclusion;
  }
  float3 sceneReflectionOcclusion = (uOcclusionComposite & 4) != 0 ? sceneOcclusion : float3(1.0, 1.0, 1.0);
  s.specularLight *= sceneReflectionOcclusion;
#ifdef MATERIAL_TRANSMISSION_ENV
  s.transmittedLight += MATERIAL_TRANSMISSION_ENV(s, view);
#endif
  // Where the surface transmits, the light coming through takes the diffuse part's place.
  float3 diffuse = lerp(s.albedo * s.diffuseLight * occlusion, s.transmittedLight, s.transmissivity);
  if (masked) {
    diffuse = lerp(s.albedo * s.diffuseLight * occlusion * diffuseShown, s.transmittedLight * transmissionShown,
                   s.transmissivity);
    s.specularLight *= reflectionShown;
  }
  float3 color = diffuse * diffuseWeight * s.cavityDiffuse + s.specularLight * s.cavitySpecular;
#ifdef MATERIAL_SHEEN_ENV
  float3 sheenEnv = MATERIAL_SHEEN_ENV(s, view);
  if ((uOcclusionComposite & 3) != 0) sheenEnv *= sceneOcclusion;
  float3 sheen = sheenEnv + s.sheenLight;
  if (masked) sheen *= diffuseShown;
  color = color * SheenBaseWeight(s, nv) + sheen;
#endif
#ifdef MATERIAL_REFLECTION_ENV_SECONDARY
  float2 coat = materialGGXAlbedo(s.clearcoatGloss, nv);
  float3 coatAlbedo = saturate(s.clearcoatReflectivity * coat.x + coat.y) * s.filmTint;
  float3 coatLight = (MATERIAL_REFLECTION_ENV_SECONDARY(s, view) + s.coatLight) * sceneReflectionOcclusion;
  if (masked) coatLight *= reflectionShown;
  color = color * (1.0 - coatAlbedo) + coatLight;
#endif
  color += s.emission;
  return float4(max(color, float3(0.0, 0.0, 0.0)), s.alpha);
}
