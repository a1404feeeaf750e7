// Refraction in the light and component-view passes: the view ray bends at the surface by the
// ratio of the indices (the medium's around it over the surface's own, from its map or from
// the reflectivity's F0), crosses the thickness squashed by the distortion limit and reads the
// scene behind from the background texture, blurred by the roughness; the medium tints it.
#ifndef MAT_TRANSMISSION_REFRACTION
#define MAT_TRANSMISSION_REFRACTION
#include "../matcommon.h"

MAT_TEXTURE2D(tRefractionBackground);
MAT_MAP(tRefractionIORMap);
uniform float uRefractionIOR;
uniform float uRefractionMediumIOR;
uniform int uRefractionUseReflectivityIOR;
uniform float uRefractionGlossBias;
uniform float4 uRefractionIORSwizzle;
uniform float2 uRefractionPixelSize;
uniform float4x4 uRefractionViewProjection;
uniform float2 uRefractionLodScaleBias;
uniform float uRefractionDither;

float RefractionIndex(MaterialState s)
{
  if (uRefractionUseReflectivityIOR != 0)
  {
    float f0 = saturate(dot(s.reflectivity, float3(0.3333, 0.3333, 0.3333)));
    float r = sqrt(min(f0, 0.9));
    return (1.0 + r) / (1.0 - r);
  }
  float mapped = dot(MAT_MAP2D(tRefractionIORMap, s.texCoord), uRefractionIORSwizzle);
  return max(1.0, uRefractionIOR * (mapped > 0.0 ? mapped : 1.0));
}

float2 RefractionScreen(float3 p_point)
{
  float4 clip = mul(uRefractionViewProjection, float4(p_point, 1.0));
  return clip.xy / max(abs(clip.w), 1e-6) * float2(0.5, -0.5);
}

void RefractionLight(inout MaterialState s)
{
  float3 view = materialView(s.position);
  float eta = max(uRefractionMediumIOR, 1e-3) / RefractionIndex(s);
  float3 direction = refract(-view, s.normal, eta);
  if (dot(direction, direction) < 1e-8) direction = -view;
  float3 exitPoint = s.position + direction * (uRefractionThickness * uRefractionIORSquash);
  float2 offset = RefractionScreen(exitPoint) - RefractionScreen(s.position + -view * uRefractionThickness);
  float2 jitter = (uRefractionDither - 0.5) * uRefractionPixelSize;
  float roughness = saturate(1.0 - s.gloss - uRefractionGlossBias);
  float lod = max(roughness * (uRefractionLodScaleBias.x + 4.0) + uRefractionLodScaleBias.y, 0.0);
  float3 behind = MAT_TEX2DLOD(tRefractionBackground, s.screenCoord + offset + jitter, lod).rgb;
  float3 transmittance = MediumTransmittance(s, RefractionTint(s), uRefractionThickness);
  s.transmittedLight += behind * transmittance * (1.0 - MediumScatterAmount(s));
}
#endif
