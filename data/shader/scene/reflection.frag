// Screen-space reflection trace: one GGX-sampled reflection ray per pixel, marched through the
// screen depth. Writes the hit's texture coordinate (target 0) and a confidence mask (target 1:
// 0 where nothing was hit, fading at the screen's edges and towards the end of the march).
// Pixels without reflectivity, and background pixels, write 0.
#include "screentrace.h"
#include "ldsampler.h"

USE_TEXTURE2D(tNormal);
USE_TEXTURE2D(tReflectivity);
// Seed of the hashed samples once the sample index passes the sampler's table; -1 before.
uniform int uRandomSeed;

#define REFLECTION_STEPS 48

// A half vector of the GGX distribution of roughness alpha around n.
float3 sampleGGXHalfVector(float3 p_normal, float p_alpha, float2 p_xi)
{
  float phi = 6.2831853 * p_xi.x;
  float cosTheta = sqrt((1.0 - p_xi.y) / (1.0 + (p_alpha * p_alpha - 1.0) * p_xi.y));
  float sinTheta = sqrt(saturate(1.0 - cosTheta * cosTheta));
  float3 t, b;
  screenBasis(p_normal, t, b);
  return normalize(t * (cos(phi) * sinTheta) + b * (sin(phi) * sinTheta) + p_normal * cosTheta);
}

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
  OUTPUT_COLOR1(float4)
END_PARAMS
{
  OUT_COLOR0 = float4(0.0, 0.0, 0.0, 0.0);
  OUT_COLOR1 = float4(0.0, 0.0, 0.0, 0.0);
  int2 pixel = int2(IN_POSITION.xy);
  float distance = imageLoad(tScreenDepth, pixel).r;
  float4 reflectivityGloss = imageLoad(tReflectivity, pixel);
  float3 reflectivity = prepassDecodeColor(reflectivityGloss);
  if (!(distance > 0.0) || max(reflectivity.r, max(reflectivity.g, reflectivity.b)) <= 0.0) return;

  float2 uv = (float2(pixel) + 0.5) * uScreenColorSize.yw;
  float3 position = screenViewPosition(uv, distance);
  float3 normal = screenViewNormal(imageLoad(tNormal, pixel));
  float3 view = screenViewVector(position);
  float roughness = 1.0 - reflectivityGloss.a;
  float alpha = max(roughness * roughness, 1e-4);
  uint seed = uint(max(uRandomSeed, 0));
  float2 xi = float2(ldSample(uint2(pixel), 0u, seed), ldSample(uint2(pixel), 1u, seed));
  float3 halfVector = sampleGGXHalfVector(normal, alpha, xi);
  float3 direction = reflect(-view, halfVector);
  if (dot(direction, normal) <= 0.0) direction = reflect(-view, normal);
  if (dot(direction, normal) <= 0.0) return;

  // Start a little off the surface so that the first steps do not find it again.
  float3 origin = position + normal * (0.002 * distance);
  float2 hit;
  float fraction;
  if (!screenTrace(origin, direction, uScreenTraceMaxDistance, REFLECTION_STEPS, ldSample(uint2(pixel), 2u, seed), hit, fraction))
    return;
  // A hit on a surface facing away from the ray is a back face: the screen holds nothing of it.
  int2 hitPixel = int2(hit * uScreenColorSize.xz);
  float3 hitNormal = screenViewNormal(imageLoad(tNormal, hitPixel));
  if (dot(hitNormal, direction) > 0.2) return;
  float2 border = min(hit, 1.0 - hit);
  float edge = saturate(min(border.x, border.y) * 12.0);
  float fade = 1.0 - fraction * fraction;
  OUT_COLOR0 = float4(hit, 0.0, 1.0);
  OUT_COLOR1 = float4(edge * fade, 0.0, 0.0, 1.0);
}
