// The material passes' shading: the source material at the hit, described by the parameters
// of bindMaterialPassParams, reduced to the quantity of the map's define (MATERIAL_ALBEDO, ...)
// in the colour channels; alpha carries the source instance's index / 255 (0: no hit), which
// splits a tile per material when the bake writes a layered PSD.
//
// Conventions: roughness = 1 - gloss; the metalness map is the metalness value (for specular
// workflows, whether the specular colour's luminance reaches uMetalnessThreshold); the
// metalness-workflow albedo is the albedo where metal and the diffuse albedo elsewhere.
#define BAKE_TARGETS 1
#include "bakeCommon.h"

uniform int uMeshIndexBase;
uniform float4 uMatTexCoordScaleBias;
uniform float3 uAlbedoMask;
uniform int uUseVertexColor;
uniform float2 uGlossScaleBias;
uniform float4 uGlossMask;
uniform float3 uSpecularColor;
uniform int uSpecIsMetal;
uniform int uSpecMetalInvert;
uniform float uMetalnessThreshold;
uniform float4 uSpecularMask;
uniform float3 uEmissiveHeatRange;
uniform int uEmissiveType;
uniform float3 uEmissiveMask;
uniform float3 uEmissiveAdd;
uniform float4 uAlphaMask;
USE_TEXTURE2D(tSourceAlbedo);
USE_TEXTURE2D(tSourceGloss);
USE_TEXTURE2D(tSourceSpecular);
USE_TEXTURE2D(tEmissiveHeatSpectrum);
USE_TEXTURE2D(tSourceEmissive);
USE_TEXTURE2D(tSourceAlpha);

float bakeLuminance(float3 p_color) { return dot(p_color, float3(0.2126, 0.7152, 0.0722)); }

void bakeShade(BakeHit p_hit, out float4 r_results[3])
{
  float2 uv = p_hit.sourceTexCoord * uMatTexCoordScaleBias.xy + uMatTexCoordScaleBias.zw;
  float3 albedo = bakeSampleTop(tSourceAlbedo, uv).rgb * uAlbedoMask;
  float gloss = saturate(uGlossScaleBias.y + uGlossScaleBias.x * dot(bakeSampleTop(tSourceGloss, uv), uGlossMask));
  float4 s = bakeSampleTop(tSourceSpecular, uv);
  if (uSpecMetalInvert != 0) s = 1.0 - s;
  float3 specular;
  float metalness;
  if (uSpecIsMetal != 0)
  {
    // uSpecularColor is metalness squared; a channel mask holds the metalness at its channel.
    bool channelMask = !(uSpecularMask.x == uSpecularMask.y && uSpecularMask.y == uSpecularMask.z &&
                         uSpecularMask.w == 0.0);
    metalness = saturate(channelMask ? dot(s, uSpecularMask) : s.r * sqrt(max(uSpecularColor.r, 0.0)));
    specular = lerp(float3(0.04, 0.04, 0.04), albedo, metalness);
  }
  else
  {
    specular = s.rgb * uSpecularColor;
    metalness = bakeLuminance(specular) >= uMetalnessThreshold ? 1.0 : 0.0;
  }
  float3 value = float3(0.0, 0.0, 0.0);
#if defined(MATERIAL_ALBEDO)
  value = albedo;
#elif defined(MATERIAL_GLOSS)
  value = float3(gloss, gloss, gloss);
#elif defined(MATERIAL_SPECULAR)
  value = specular;
#elif defined(MATERIAL_ALBEDO_METALNESS)
  value = (uSpecIsMetal != 0 || metalness < 0.5) ? albedo : specular;
#elif defined(MATERIAL_ROUGHNESS)
  value = float3(1.0 - gloss, 1.0 - gloss, 1.0 - gloss);
#elif defined(MATERIAL_METALNESS)
  value = float3(metalness, metalness, metalness);
#elif defined(MATERIAL_EMISSIVE)
  float4 e = bakeSampleTop(tSourceEmissive, uv);
  if (uEmissiveType == 1)
  {
    float kelvin = lerp(uEmissiveHeatRange.x, uEmissiveHeatRange.y, saturate(e.r));
    if (kelvin > 0.0)
    {
      float mired = 1.0e6 / max(kelvin, 1.0);
      // Held at 65 MK and a radiance of 1e20 as the raster shading holds it: the fourth power of
      // a typed temperature far past any star's overflowed to infinity.
      float relative = min(kelvin / 6500.0, 1.0e4);
      value = bakeSampleTopClamped(tEmissiveHeatSpectrum, float2(saturate(mired / 1000.0), 0.5)).rgb *
              min(uEmissiveHeatRange.z * relative * relative * relative * relative, 1.0e20);
    }
  }
  else
  {
    value = e.rgb * uEmissiveMask + (uEmissiveType == 0 ? uEmissiveAdd : float3(0.0, 0.0, 0.0));
  }
#elif defined(MATERIAL_TRANSPARENCY)
  float opacity = saturate(dot(bakeSampleTop(tSourceAlpha, uv), uAlphaMask));
  value = float3(opacity, opacity, opacity);
#endif
  r_results[0] = float4(max(value, float3(0.0, 0.0, 0.0)), float(uMeshIndexBase + p_hit.instanceIndex) / 255.0);
  r_results[1] = float4(0.0, 0.0, 0.0, 0.0);
  r_results[2] = float4(0.0, 0.0, 0.0, 0.0);
}
