// Camera trace: one thread per pixel in 8 x 8 groups. Each pixel's ray leaves from a point of the
// pixel drawn from the pixel filter (the four-term Blackman-Harris window over three pixels, as
// the raster frames' jitter) by its own pair of the pixel's sample sequence, so that every sample
// of the accumulation has its own offset; through the lens when the aperture has a radius, at the
// point of the first pair of the pixel's sample sequence. The ray
// goes to the hit list with its geometry as object index; the pixel's radiance is what the
// camera sees behind the scene there, with alpha 1 for a hit (whose shading replaces it) and 0
// for a miss: the background colour (TraceMissColor), the sky (TraceMissSky), the blurred sky
// (TraceMissSkyBlur), the sky's ambient light (TraceMissSkySH), the backdrop image over it
// (TraceMissBackdrop) or nothing (the program without a miss, which keeps the pixel's alpha).
// Load/store: 0 counters, 1 object indices, 2 hits, 3 radiance, 4 features.
#include "generic/traceRay.comp"
#include "traceCommon.h"
#define TRACE_RADIANCE_SLOT 3
#include "traceRadiance.h"

USE_INTERLOCKED_BUFFER(bCountersOut, 0);
#if defined(TypedObjectIndexStore8) || defined(TypedObjectIndexStore16)
USE_LOADSTORE_TYPEDBUFFER(uint, bObjectIndicesOut, 1);
#else
USE_LOADSTORE_BUFFER(uint, bObjectIndicesOut, 1);
#endif
USE_LOADSTORE_BUFFER(uint4, bHitsOut, 2);

uniform int uCameraMode;
uniform int2 uScreenSize;
uniform float2 uInvScreenSize;
uniform float4x4 uInvView;
uniform float4x4 uInvProjection;
uniform float4 uLensParams;
uniform float2 uLensRotation;
uniform int uRTBufferStride;
uniform int uNoiseSeed;
uniform int uSampleIndex;
uniform int uSampleSeed;
uniform int uOutputFeatures;
#if defined(TraceMissColor)
uniform float4 uBackgroundColor;
#elif defined(TraceMissSky) || defined(TraceMissSkyBlur) || defined(TraceMissSkySH)
USE_TEXTURECUBE(tSkyTexture);
uniform float uSkyBrightness;
uniform float4x4 uWorldToSkyTransform;
uniform float uSkyBlurLevel;
#endif
#ifdef TraceMissBackdrop
USE_TEXTURE2D(tBackdrop);
#endif
USE_TEXTURE2D(tLensImage);
uniform float2 uLensImageInvDimensions;
uniform int uLensImageMaxLevel;

// A point of the unit disk for two uniform numbers (concentric mapping).
float2 traceDisk(float2 p_u)
{
  float2 o = p_u * 2.0 - 1.0;
  if (o.x == 0.0 && o.y == 0.0) return float2(0.0, 0.0);
  float r;
  float phi;
  if (abs(o.x) > abs(o.y)) {
    r = o.x;
    phi = 0.78539816 * (o.y / o.x);
  } else {
    r = o.y;
    phi = 1.57079633 - 0.78539816 * (o.x / o.y);
  }
  return r * float2(cos(phi), sin(phi));
}

#include "traceWriteHit.h"

// The pixel filter's offset for a uniform number: the inverse of the window's normalised
// cumulative integral, by bisection, spread over -1.5..+1.5 pixels.
float traceFilterOffset(float p_u)
{
  float lo = 0.0;
  float hi = 1.0;
  for (int i = 0; i < 16; ++i) {
    float x = 0.5 * (lo + hi);
    float a = 6.28318531 * x;
    float cdf = (0.35875 * x - 0.48829 * sin(a) / 6.28318531 + 0.14128 * sin(2.0 * a) / 12.56637061 -
                 0.01168 * sin(3.0 * a) / 18.84955592) / 0.35875;
    if (cdf < p_u) lo = x; else hi = x;
  }
  return (0.5 * (lo + hi) - 0.5) * 3.0;
}

COMPUTE(8, 8, 1)
{
  uint2 p = traceSpreadPixel(GROUP_ID, GROUP_THREAD_ID, uint2(uScreenSize));
  if (p.x >= uint(uScreenSize.x) || p.y >= uint(uScreenSize.y)) return;
  uint pixel = p.y * uint(uScreenSize.x) + p.x;
  float2 u = traceSample2(pixel, uint(uSampleSeed), uint(uSampleIndex), 0x7fffu);
  float2 offset = float2(traceFilterOffset(u.x), traceFilterOffset(u.y));
  float2 ndc = float2((float(p.x) + 0.5 + offset.x) * uInvScreenSize.x * 2.0 - 1.0,
                      1.0 - (float(p.y) + 0.5 + offset.y) * uInvScreenSize.y * 2.0);
  float4 a = mul(uInvProjection, float4(ndc, 0.0, 1.0));
  float4 b = mul(uInvProjection, float4(ndc, 0.5, 1.0));
  float3 nearPoint = a.xyz / a.w;
  float3 viewDir = normalize(b.xyz / b.w - nearPoint);
  float3 viewOrigin = nearPoint;
  if (uCameraMode == 0 && uLensParams.x > 0.0 && viewDir.z < 0.0) {
    // The lens: the ray from a point of the aperture to where the pinhole ray meets the focal
    // plane.
    float2 disk = traceDisk(traceSample2(pixel, uint(uSampleSeed), uint(uSampleIndex), 0u));
    // An aperture image other than the circle (and other than the 1 x 1 stand-in) shapes the
    // lens: points of the square are drawn until one falls on the shape (at most 16 tries,
    // else the disk's point stands).
    if (uLensParams.w == 0.0 && (uLensImageInvDimensions.x < 1.0 || uLensImageInvDimensions.y < 1.0)) {
      for (uint k = 0u; k < 16u; ++k) {
        float2 q = traceRandom2(pixel, uint(uNoiseSeed), 8u + k) * 2.0 - 1.0;
        if (texture2DLod(tLensImage, q * float2(0.5, -0.5) + 0.5, 0.0).r >= 0.5) {
          disk = q;
          break;
        }
      }
    }
    disk *= uLensParams.x;
    disk = float2(disk.x * uLensRotation.x - disk.y * uLensRotation.y, disk.x * uLensRotation.y + disk.y * uLensRotation.x);
    // The anamorphic ratio then narrows the turned aperture across (1 / ratio in x): the squeeze
    // is the lens's and keeps its axis whatever the aperture's rotation, as in the raster depth
    // of field, where a ratio of 2 gives ovals twice as tall as wide.
    disk.x *= uLensParams.z > 0.0 ? uLensParams.z : 1.0;
    float3 focus = viewDir * (uLensParams.y / viewDir.z);
    viewOrigin = float3(disk, 0.0);
    viewDir = normalize(focus - viewOrigin);
  }
  float3 origin = mul(uInvView, float4(viewOrigin, 1.0)).xyz;
  float3 direction = normalize(mul(uInvView, float4(viewDir, 0.0)).xyz);
  TraceRayRecord ray;
  ray.origin = origin;
  ray.pixel = pixel;
  ray.direction = direction;
  ray.contribution = float3(0.0, 0.0, 0.0);
  ray.flags = 0u;
  ray.tmax = 3.0e38;
  // What the camera sees behind the scene along the ray; a hit keeps it in its colour, where a
  // shadow catcher's hit finds what it lies over (every other hit's shading replaces it).
  float4 miss = float4(0.0, 0.0, 0.0, 0.0);
#if defined(TraceMissColor)
  miss = float4(uBackgroundColor.rgb, 0.0);
#elif defined(TraceMissSky) || defined(TraceMissSkyBlur) || defined(TraceMissSkySH)
  float3 d = mul(uWorldToSkyTransform, float4(direction, 0.0)).xyz;
#if defined(TraceMissSky)
  miss = float4(textureCubeLod(tSkyTexture, d, 0.0).rgb * uSkyBrightness, 0.0);
#else
  miss = float4(textureCubeLod(tSkyTexture, d, uSkyBlurLevel).rgb * uSkyBrightness, 0.0);
#endif
#endif
#ifdef TraceMissBackdrop
  float4 backdrop = imageLoad(tBackdrop, int2(p));
  miss.rgb = lerp(miss.rgb, backdrop.rgb, backdrop.a);
#endif
  TraceHit hit;
  if (traceRay(origin, 0.0, direction, ray.tmax, TRACE_MASK_CAMERA, hit)) {
    uint slot;
    interlockedAdd(bCountersOut, TRACE_COUNTER_HIT, 1u, slot);
    traceWriteHit(slot, ray, hit);
    traceStoreRadiance(pixel, uint(uScreenSize.x), float4(miss.rgb, 1.0));
    return;
  }
#if defined(TraceMissColor) || defined(TraceMissSky) || defined(TraceMissSkyBlur) || defined(TraceMissSkySH)
  traceStoreRadiance(pixel, uint(uScreenSize.x), miss);
#else
  float4 kept = traceLoadRadiance(pixel, uint(uScreenSize.x));
  traceStoreRadiance(pixel, uint(uScreenSize.x), float4(0.0, 0.0, 0.0, kept.a));
#endif
}
