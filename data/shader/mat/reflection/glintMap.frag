// Glint maps: where glints show and how strong they are (tGlintMap, one channel chosen by
// uGlintsMapSwizzle, scaled by the intensity) and how rough their facets are
// (tGlintRoughnessMap, scale and bias of its channel; or the microsurface's roughness).
#include "../matcommon.h"

#ifndef MAT_GLINT_MAP
#define MAT_GLINT_MAP
MAT_TEXTURE2D(tGlintMap);
MAT_TEXTURE2D(tGlintRoughnessMap);
uniform float4 uGlintsMapSwizzle;
uniform float2 uGlintsMapBias;
uniform float4 uGlintRoughnessSwizzle;
uniform float2 uGlintRoughnessScaleBias;
uniform int uGlintUseMicrofacet;

// x: the glint intensity, y: the facet roughness, both 0 to 1.
float2 GlintMapValues(float2 p_texCoord, float p_gloss)
{
  float intensity = dot(MAT_TEX2D(tGlintMap, p_texCoord), uGlintsMapSwizzle) * uGlintsMapBias.x + uGlintsMapBias.y;
  float roughness = dot(MAT_TEX2D(tGlintRoughnessMap, p_texCoord), uGlintRoughnessSwizzle) *
                    uGlintRoughnessScaleBias.x + uGlintRoughnessScaleBias.y;
  if (uGlintUseMicrofacet != 0) roughness = 1.0 - p_gloss;
  return float2(saturate(intensity), saturate(roughness));
}
#endif
