// Shadow resolve of an omni light from its cube map (six faces in the light's own frame,
// uShadowMatrix taking world positions into it). SHADOWS: percentage-closer filtering over a
// rotated disc in the plane across the light direction; AREA_SHADOWS widens it by the sphere
// or rectangle size. The gel wraps around the light octahedrally.
#include "shadowCommon.h"

USE_TEXTURECUBE(tShadowMap);

float2 omniOctahedral(float3 p_direction)
{
  float3 n = p_direction / max(abs(p_direction.x) + abs(p_direction.y) + abs(p_direction.z), 1e-8);
  float2 folded = (1.0 - abs(n.zx)) * float2(n.x >= 0.0 ? 1.0 : -1.0, n.z >= 0.0 ? 1.0 : -1.0);
  float2 o = n.y >= 0.0 ? n.xz : folded;
  return o * 0.5 + 0.5;
}

BEGIN_PARAMS
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  ShadowSurface s = shadowSurface(IN_POSITION);
  if (!s.valid)
  {
    OUT_COLOR0 = float4(0.0, 0.0, 0.0, 0.0);
    return;
  }
  float3 local = mul(uShadowMatrix, float4(s.position, 1.0)).xyz;
  float distance = max(length(local), 1e-6);
  float3 direction = local / distance;
  float visibility = 1.0;
#ifdef SHADOWS
  float offsetScale = uNormalOffset.x * distance;
  float3 offsetPosition = s.position + s.normal * (1.5 * offsetScale);
  float3 offsetLocal = mul(uShadowMatrix, float4(offsetPosition, 1.0)).xyz;
  float receiver = length(offsetLocal);
  float3 axis = offsetLocal / max(receiver, 1e-6);
  float3 helper = abs(axis.y) < 0.99 ? float3(0.0, 1.0, 0.0) : float3(1.0, 0.0, 0.0);
  float3 tangent = normalize(cross(helper, axis));
  float3 bitangent = cross(axis, tangent);
  // One texel of a face subtends about 2 / side radians.
  float texelAngle = 2.0 / max(uShadowMapSize.x, 1.0);
  float rotation = shadowKernelRotation(IN_POSITION);
  float radius = 1.5;
#ifdef AREA_SHADOWS
  float blockerSum = 0.0;
  float blockers = 0.0;
  HINT_UNROLL
  for (int b = 0; b < SHADOW_BLOCKER_SAMPLES; ++b)
  {
    float2 d = shadowDiscSample(b, SHADOW_BLOCKER_SAMPLES, rotation) * 12.0 * texelAngle;
    float stored = textureCubeLod(tShadowMap, axis + tangent * d.x + bitangent * d.y, 0.0).r;
    if (stored < receiver - offsetScale)
    {
      blockerSum += stored;
      blockers += 1.0;
    }
  }
  if (blockers > 0.0)
  {
    float blocker = blockerSum / blockers;
    float widthAngle = shadowEmitterRadius() * (receiver - blocker) / max(blocker * receiver, 1e-6);
    radius = clamp(widthAngle / texelAngle, 1.5, 48.0);
  }
#endif
  float lit = 0.0;
  HINT_UNROLL
  for (int i = 0; i < SHADOW_SAMPLES; ++i)
  {
    float2 d = shadowDiscSample(i, SHADOW_SAMPLES, rotation) * radius * texelAngle;
    float stored = textureCubeLod(tShadowMap, axis + tangent * d.x + bitangent * d.y, 0.0).r;
    lit += receiver - offsetScale <= stored ? 1.0 : 0.0;
  }
  visibility = lit / float(SHADOW_SAMPLES);
#endif
  float3 gel = shadowGel(omniOctahedral(direction));
  OUT_COLOR0 = float4(saturate(gel * visibility), 1.0);
}
