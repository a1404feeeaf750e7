// Shadow resolve of a directional light over four cascades in a 2 x 2 atlas: the cascade is
// picked by the pixel's view-space depth against uCascadeSplits, its quarter of the atlas is
// filtered like the single map (AREA_SHADOWS widening the filter by the emitter size).
// uCascadeVisualize tints the cascades red, green, blue and yellow.
#include "shadowCommon.h"

USE_TEXTURE2D(tShadowMap);
uniform float uCascadeSplits[4];
uniform float2 uAreaScales[4];
uniform float4x4 uShadowMatrices[4];
uniform float4x4 uShadowTextureMatrices[4];
uniform int uCascadeVisualize;

static const float3 kCascadeTints[4] = {float3(1.0, 0.5, 0.5), float3(0.5, 1.0, 0.5), float3(0.5, 0.5, 1.0),
                                        float3(1.0, 1.0, 0.5)};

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
  float viewZ = mul(uViewMatrix, float4(s.position, 1.0)).z;
  int cascade = 4;
  HINT_UNROLL
  for (int k = 3; k >= 0; --k)
    if (viewZ >= uCascadeSplits[k]) cascade = k;
  float visibility = 1.0;
  float3 tint = float3(1.0, 1.0, 1.0);
#ifdef SHADOWS
  if (cascade < 4)
  {
    float4x4 shadowMatrix = uShadowMatrices[cascade];
    float4x4 textureMatrix = uShadowTextureMatrices[cascade];
    float offsetScale = uNormalOffset[cascade];
    float3 offsetPosition = s.position + s.normal * (1.5 * offsetScale);
    float4 texCoord = mul(textureMatrix, float4(offsetPosition, 1.0));
    float receiver = length(mul(shadowMatrix, float4(offsetPosition, 1.0)).xyz);
    float2 texel = 1.0 / max(uShadowMapSize, float2(1.0, 1.0));
    // Samples stay inside the cascade's quarter of the atlas.
    float2 quarterMin = float2((cascade & 1) != 0 ? 0.5 : 0.0, cascade < 2 ? 0.5 : 0.0) + texel;
    float2 quarterMax = quarterMin + 0.5 - 2.0 * texel;
    float rotation = shadowKernelRotation(IN_POSITION);
    float radius = 1.5;
#ifdef AREA_SHADOWS
    float blockerSum = 0.0;
    float blockers = 0.0;
    HINT_UNROLL
    for (int b = 0; b < SHADOW_BLOCKER_SAMPLES; ++b)
    {
      float2 uv = clamp(texCoord.xy + shadowDiscSample(b, SHADOW_BLOCKER_SAMPLES, rotation) * 12.0 * texel,
                        quarterMin, quarterMax);
      float stored = texture2DLod(tShadowMap, uv, 0.0).r;
      if (stored < receiver - offsetScale)
      {
        blockerSum += stored;
        blockers += 1.0;
      }
    }
    if (blockers > 0.0)
    {
      float widthWorld = shadowEmitterRadius() * (receiver - blockerSum / blockers);
      float texelWorld = max(1.0 / max(uAreaScales[cascade].x * uShadowMapSize.x * 0.5, 1e-6), 1e-6);
      radius = clamp(widthWorld / texelWorld, 1.5, 48.0);
    }
#endif
    float lit = 0.0;
    HINT_UNROLL
    for (int i = 0; i < SHADOW_SAMPLES; ++i)
    {
      float2 uv = clamp(texCoord.xy + shadowDiscSample(i, SHADOW_SAMPLES, rotation) * radius * texel, quarterMin,
                        quarterMax);
      float stored = texture2DLod(tShadowMap, uv, 0.0).r;
      lit += receiver - offsetScale <= stored ? 1.0 : 0.0;
    }
    visibility = lit / float(SHADOW_SAMPLES);
    if (uCascadeVisualize != 0) tint = kCascadeTints[cascade];
  }
#endif
  float4 gelCoord = mul(uShadowTextureMatrix, float4(s.position, 1.0));
  float3 gel = shadowGel(gelCoord.xy / gelCoord.w);
  OUT_COLOR0 = float4(saturate(gel * visibility * tint), 1.0);
}
