// Shadow resolve of a spot light (SPOT_SHADOWS: perspective map, cone) or of a directional
// light's single orthographic map. SHADOWS: the map is compared (percentage-closer filtering
// over a rotated disc); without it only the gel and the cone remain. AREA_SHADOWS: the filter
// grows with the emitter size and the distance between caster and receiver.
#include "shadowCommon.h"

USE_TEXTURE2D(tShadowMap);
uniform float2 uAreaScale;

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
  float4 lightView = mul(uShadowMatrix, float4(s.position, 1.0));
  float distance = length(lightView.xyz);
#ifdef SPOT_SHADOWS
  // Texel sizes grow with the distance from the light.
  float offsetScale = uNormalOffset.x * max(-lightView.z, 0.0);
#else
  float offsetScale = uNormalOffset.x;
#endif
  float3 offsetPosition = s.position + s.normal * (1.5 * offsetScale);
  float4 texCoord = mul(uShadowTextureMatrix, float4(s.position, 1.0));
  texCoord.xyz /= texCoord.w;
  float visibility = 1.0;
#ifdef SPOT_SHADOWS
  // The cone: behind the light or beyond the map's square nothing is lit; the edge softens over
  // the last 1/sharpness of the radius (narrower for a gel with less vignette).
  float2 centred = texCoord.xy * 2.0 - 1.0;
  float radial = length(float2(centred.x, centred.y));
  float edge = 1.0 - clamp(uVignette.y, 0.0, 1.0) / max(uVignette.z, 1.0);
  float cone = lightView.z < 0.0 ? 1.0 - smoothstep(min(edge, 0.999), 1.0, radial) : 0.0;
  visibility = cone;
#else
  // Receivers outside the fitted map are not shadowed by anything in the scene.
  if (any(texCoord.xy < 0.0) || any(texCoord.xy > 1.0)) visibility = 1.0;
#endif
#ifdef SHADOWS
  if (visibility > 0.0 && all(texCoord.xy >= 0.0) && all(texCoord.xy <= 1.0))
  {
    float4 offsetCoord = mul(uShadowTextureMatrix, float4(offsetPosition, 1.0));
    offsetCoord.xyz /= offsetCoord.w;
    float receiver = length(mul(uShadowMatrix, float4(offsetPosition, 1.0)).xyz);
    float bias = offsetScale;
    float2 texel = 1.0 / max(uShadowMapSize, float2(1.0, 1.0));
    float rotation = shadowKernelRotation(IN_POSITION);
    float radius = 1.5;
#ifdef AREA_SHADOWS
    // Blocker search, then a penumbra as wide as the emitter seen from the receiver past the
    // average blocker.
    float blockerSum = 0.0;
    float blockers = 0.0;
    float searchRadius = 12.0;
    HINT_UNROLL
    for (int b = 0; b < SHADOW_BLOCKER_SAMPLES; ++b)
    {
      float2 uv = offsetCoord.xy + shadowDiscSample(b, SHADOW_BLOCKER_SAMPLES, rotation) * searchRadius * texel;
      float stored = texture2DLod(tShadowMap, uv, 0.0).r;
      if (stored < receiver - bias)
      {
        blockerSum += stored;
        blockers += 1.0;
      }
    }
    if (blockers > 0.0)
    {
      float blocker = blockerSum / blockers;
#ifdef SPOT_SHADOWS
      float widthWorld = shadowEmitterRadius() * (receiver - blocker) / max(blocker, 1e-4);
      float texelWorld = max(offsetScale, 1e-6);
#else
      float widthWorld = shadowEmitterRadius() * (receiver - blocker);
      float texelWorld = max(2.0 / max(uAreaScale.x * uShadowMapSize.x, 1e-6), 1e-6);
#endif
      radius = clamp(widthWorld / texelWorld, 1.5, 48.0);
    }
#endif
    float lit = 0.0;
    HINT_UNROLL
    for (int i = 0; i < SHADOW_SAMPLES; ++i)
    {
      float2 uv = offsetCoord.xy + shadowDiscSample(i, SHADOW_SAMPLES, rotation) * radius * texel;
      float stored = texture2DLod(tShadowMap, uv, 0.0).r;
      lit += receiver - bias <= stored ? 1.0 : 0.0;
    }
    visibility *= lit / float(SHADOW_SAMPLES);
  }
#endif
  float3 gel = shadowGel(texCoord.xy);
  OUT_COLOR0 = float4(saturate(gel * visibility), 1.0);
}
