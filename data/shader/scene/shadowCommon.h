// Shared by the shadow resolve shaders: the prepass surface under a pixel, the per-pixel
// rotation of the filter kernel, the gel and the normal offset against acne.
//
// A resolve writes the light's visibility at the pixel into its screen-space layer: gel colour
// x spot cone x unshadowed fraction (1 fully lit, 0 where the light does not reach). Shadow
// maps hold the distance from the light's eye (view-space length) of the nearest caster and
// the far clear value where there is none.
#ifndef SCENE_SHADOW_COMMON_H
#define SCENE_SHADOW_COMMON_H

#include "../mat/prepass.h"

USE_TEXTURE2D(tDepth);
USE_TEXTURE2D(tNormal);
USE_TEXTURE2D(tVertexNormal);
USE_TEXTURE2D(tBlueNoise);
USE_TEXTURE2D(tRotationNoise);
USE_TEXTURE2D(tGel);
uniform float4x4 uShadowMatrix;
uniform float4x4 uShadowTextureMatrix;
uniform float4x4 uUnproject;
uniform float4x4 uInvViewMatrix;
uniform float4x4 uViewMatrix;
uniform float4x4 uProjectionMatrix;
uniform float4 uLightSize;
uniform float3 uVignette;
uniform float4 uRotationNoiseScaleBias;
uniform float4 uGelTile;
uniform float2 uShadowMapSize;
uniform float uMillimeterScale;
uniform float4 uNormalOffset;
uniform float4 uLightPosition;
uniform int uFrameNumber;
uniform int uGelGrayscale;

#define SHADOW_SAMPLES 16
#define SHADOW_BLOCKER_SAMPLES 8
static const float kShadowGoldenAngle = 2.39996323;
static const float kShadowTwoPi = 6.28318531;

struct ShadowSurface
{
  bool valid;
  float3 position;  // world space
  float3 normal;    // world space
};

// The prepass surface under the pixel: its view-space point rebuilt from the prepass distance
// along the pixel's view ray (uUnproject, the inverse camera projection) and its shading normal,
// both taken to world space. Pixels where nothing was drawn are not valid.
ShadowSurface shadowSurface(float4 p_fragCoord)
{
  ShadowSurface s;
  int2 pixel = int2(p_fragCoord.xy);
  uint width, height, levels;
  imageSize2D(tDepth, width, height, levels);
  float2 screen = p_fragCoord.xy / float2(max(width, 1u), max(height, 1u));
#ifdef RENDERTARGET_Y_DOWN
  float2 ndc = float2(screen.x * 2.0 - 1.0, 1.0 - screen.y * 2.0);
#else
  float2 ndc = screen * 2.0 - 1.0;
#endif
  float distance = imageLoad(tDepth, pixel).r;
  float4 nearPoint = mul(uUnproject, float4(ndc, 0.0, 1.0));
  float3 onNear = nearPoint.xyz / nearPoint.w;
  // Perspective: the ray from the eye through the near-plane point; orthographic: the view x
  // and y of the pixel, the depth from the distance to the eye.
  float3 viewPosition = uProjectionMatrix[3][3] == 0.0
                            ? normalize(onNear) * distance
                            : float3(onNear.xy, -sqrt(max(distance * distance - dot(onNear.xy, onNear.xy), 0.0)));
  float3 viewNormal = prepassDecodeNormal(imageLoad(tNormal, pixel).xy);
  s.valid = distance > 0.0;
  s.position = mul(uInvViewMatrix, float4(viewPosition, 1.0)).xyz;
  s.normal = normalize(mul(uInvViewMatrix, float4(viewNormal, 0.0)).xyz);
  return s;
}

// The kernel's rotation at a pixel, in radians: the blue noise and the rotation noise (placed
// by the frame's random offset) turned further by the resolve counter, so that accumulated
// frames see different kernels.
float shadowKernelRotation(float4 p_fragCoord)
{
  uint width, height, levels;
  imageSize2D(tDepth, width, height, levels);
  int2 pixel = int2(p_fragCoord.xy);
  float blue = imageLoad(tBlueNoise, pixel & 255).r;
  float2 size = float2(max(width, 1u), max(height, 1u));
  float2 uv = (p_fragCoord.xy + uRotationNoiseScaleBias.zw) * uRotationNoiseScaleBias.xy / size;
  float rotation = texture2DLod(tRotationNoise, uv, 0.0).r;
  return kShadowTwoPi * frac(blue + rotation + float(uFrameNumber & 1023) * 0.618034);
}

// Sample i of a disc of unit radius (a Vogel spiral) turned by p_rotation.
float2 shadowDiscSample(int p_index, int p_count, float p_rotation)
{
  float r = sqrt((float(p_index) + 0.5) / float(p_count));
  float theta = float(p_index) * kShadowGoldenAngle + p_rotation;
  return r * float2(cos(theta), sin(theta));
}

// The gel's colour at a texture position (white without a gel: the white texture is bound).
float3 shadowGel(float2 p_uv)
{
  float4 gel = texture2DLod(tGel, p_uv * uGelTile.xy, 0.0);
  return uGelGrayscale != 0 ? gel.rrr : gel.rgb;
}

// The larger of the emitter's half sizes (rectangle half lengths, sphere radius).
float shadowEmitterRadius()
{
  return max(max(uLightSize.x, uLightSize.y), uLightSize.z);
}

#endif
