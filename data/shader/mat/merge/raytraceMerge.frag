// Ray-traced hits (primary, its raster form, secondary): the radiance a hit sends back along
// the ray. The sky is sampled once per lobe of the surface, each direction drawn by the
// subroutine's own sampling (diffusion: cosine-weighted, weighed by MATERIAL_TRACE_DIFFUSE over
// its pdf; reflection and the clear coat: the lobe's half vectors, weighed by their directional
// albedo; transmission: the direction through the surface with its tint), then weighted by the
// occlusion and cavity terms, added to the emission, scaled by the shading intensities, dimmed
// by the scene medium and clamped. Lights reach traced hits through the tracer's own light
// sampling, which needs its visibility rays.
#ifndef MAT_RAYTRACE_MERGE
#define MAT_RAYTRACE_MERGE
#include "../matcommon.h"

uniform int uRTObjectIndex;
uniform int uRTBufferStride;
uniform int uRandomSeed;
uniform int uTraceFlags;
uniform float2 uScreenTexCoordScale;
uniform float2 uShadingIntensity;
uniform float uRadianceClamp;
uniform float uRayOriginBias;
uniform float uSkyBrightness;
uniform float3 uSceneMediumExtinction;
uniform float4x4 uWorldToSkyTransform;
MAT_TEXTURECUBE(tSkyTexture);

float3 rayTraceSky(float3 p_direction)
{
  float3 d = mul(uWorldToSkyTransform, float4(p_direction, 0.0)).xyz;
  return MAT_TEXCUBELOD(tSkyTexture, d, 0.0).rgb * uSkyBrightness;
}

// Two uniform numbers per pixel and frame (a PCG hash of the pixel and the seed).
uint rayTraceHash(uint p_value)
{
  uint state = p_value * 747796405u + 2891336453u;
  uint word = ((state >> ((state >> 28u) + 4u)) ^ state) * 277803737u;
  return (word >> 22u) ^ word;
}

float2 rayTraceRandom(uint p_pixel, uint p_stream)
{
  uint a = rayTraceHash(p_pixel ^ rayTraceHash(uint(uRandomSeed) + p_stream * 0x9e3779b9u));
  uint b = rayTraceHash(a);
  return float2(float(a >> 8) / 16777216.0, float(b >> 8) / 16777216.0);
}

float4 MergeRayTrace(MaterialState s, uint p_pixel)
{
  s.normal = normalAdjust(s.normal, s.position);
  float3 view = materialView(s.position);
  float3 reflected = float3(0.0, 0.0, 0.0);
  float3 diffuse = float3(0.0, 0.0, 0.0);
  float3 diffuseWeight = float3(1.0, 1.0, 1.0);
#ifdef Unlit
  diffuse = s.albedo;
#else
#ifdef MATERIAL_TRACE_DIFFUSE
  {
    float pdf = 0.0;
    float3 l = DiffusionLambertianSample(s.normal, rayTraceRandom(p_pixel, 0u), pdf);
    if (pdf > 1e-6) diffuse = rayTraceSky(l) * MATERIAL_TRACE_DIFFUSE(s, view, l) / pdf;
  }
#endif
#ifdef MATERIAL_TRACE_TRANSMISSION
  {
    float3 weight = float3(0.0, 0.0, 0.0);
    float3 l = MATERIAL_TRACE_TRANSMISSION(s, view, rayTraceRandom(p_pixel, 1u), weight);
    diffuse = lerp(diffuse, rayTraceSky(l) * weight, s.transmissivity);
  }
#endif
#ifdef MATERIAL_TRACE_FUZZ
  diffuse += MATERIAL_TRACE_FUZZ(s, view) * rayTraceSky(s.normal);
#endif
#ifdef MATERIAL_TRACE_REFLECTION
  {
    float3 weight = float3(0.0, 0.0, 0.0);
    float3 l = MATERIAL_TRACE_REFLECTION(s, view, rayTraceRandom(p_pixel, 2u), weight);
    reflected = rayTraceSky(l) * weight;
    // The diffuse part gives up what its own reflection takes, not the metal's share.
    float3 taken = weight;
    if (s.diffuseReflectivity.x >= 0.0)
      MATERIAL_TRACE_REFLECTION(materialConservingState(s), view, rayTraceRandom(p_pixel, 2u), taken);
    diffuseWeight -= saturate(taken) * s.conserve;
  }
#endif
#endif
  float3 radiance = diffuse * diffuseWeight * (s.occlusion * s.cavityDiffuse) + reflected * s.cavitySpecular;
#ifdef MATERIAL_TRACE_REFLECTION_SECONDARY
  {
    float3 weight = float3(0.0, 0.0, 0.0);
    float3 l = MATERIAL_TRACE_REFLECTION_SECONDARY(s, view, rayTraceRandom(p_pixel, 3u), weight);
    radiance = radiance * (1.0 - saturate(weight)) + rayTraceSky(l) * weight;
  }
#endif
#if !defined(MATERIAL_PASS_RT_SECONDARYHIT)
  radiance *= uShadingIntensity.x;
#endif
  radiance += s.emission;
  radiance *= exp(-uSceneMediumExtinction * uRayOriginBias);
  if (uRadianceClamp > 0.0) radiance = min(radiance, float3(uRadianceClamp, uRadianceClamp, uRadianceClamp));
  return float4(radiance, s.alpha);
}
#endif
