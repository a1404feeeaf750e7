// Screen-space ambient occlusion into the AO buffer (a load/store target, written per pixel):
// around each pixel's view-space point, 12 points of a rotated spiral within uRadius (a
// fraction of the view height at the point's depth for perspective views) are taken from the
// prepass; each that rises above the point's tangent plane occludes it by how far above it is,
// fading with distance. Result 1 - 2 x strength x average occlusion (1 = open, 0 = closed;
// the factor 2 makes a half-space of occluders count fully).
USE_TEXTURE2D(tDepth);
USE_TEXTURE2D(tNormal);
USE_LOADSTORE_TEXTURE2D(float, oOcclusion, 0);
uniform float4 uUnproject;
uniform int uPerspective;
uniform float uStrength;
uniform float uRadius;
uniform float uRandomSeed;

#include "../mat/prepass.h"

#define OCCLUSION_SAMPLES 12

// View-space point of a pixel from its prepass distance (the length of the view-space point):
// uUnproject takes the normalised screen position to the point at view depth -1 (perspective)
// or to the view-space x and y (orthographic).
float3 occlusionPoint(int2 p_pixel, float p_distance, float2 p_size)
{
  float2 s = (float2(p_pixel) + 0.5) / p_size;
  float2 xy = s * uUnproject.xy + uUnproject.zw;
  if (uPerspective != 0) return -normalize(float3(xy, 1.0)) * p_distance;
  return float3(xy, -sqrt(max(p_distance * p_distance - dot(xy, xy), 0.0)));
}

BEGIN_PARAMS
END_PARAMS
{
  int2 pixel = int2(IN_POSITION.xy);
  uint width, height, levels;
  imageSize2D(tDepth, width, height, levels);
  float2 size = float2(max(width, 1u), max(height, 1u));
  float distance = imageLoad(tDepth, pixel).r;
  float result = 1.0;
  if (distance > 0.0)
  {
    float3 position = occlusionPoint(pixel, distance, size);
    float3 normal = prepassDecodeNormal(imageLoad(tNormal, pixel).xy);
    // The radius in pixels: a share of the view height where the point is.
    float worldPerPixel = abs(uUnproject.y) / size.y * (uPerspective != 0 ? -position.z : 1.0);
    float radiusWorld = uRadius * float(height) * worldPerPixel;
    float radiusPixels = clamp(uRadius * float(height), 2.0, 256.0);
    float angle = frac(sin(dot(float2(pixel), float2(12.9898, 78.233)) + uRandomSeed) * 43758.5453) * 6.2831853;
    float occlusion = 0.0;
    HINT_UNROLL
    for (int i = 0; i < OCCLUSION_SAMPLES; ++i)
    {
      float r = (float(i) + 0.5) / float(OCCLUSION_SAMPLES);
      float theta = float(i) * 2.39996323 + angle;
      int2 tap = pixel + int2(float2(cos(theta), sin(theta)) * r * radiusPixels);
      tap = clamp(tap, int2(0, 0), int2(int(width) - 1, int(height) - 1));
      float tapDistance = imageLoad(tDepth, tap).r;
      if (tapDistance <= 0.0) continue;
      float3 v = occlusionPoint(tap, tapDistance, size) - position;
      float vv = dot(v, v);
      float vn = dot(v, normal);
      float falloff = saturate(1.0 - vv / max(radiusWorld * radiusWorld, 1e-12));
      occlusion += max(vn / sqrt(max(vv, 1e-12)) - 0.05, 0.0) * falloff;
    }
    result = saturate(1.0 - 2.0 * uStrength * occlusion / float(OCCLUSION_SAMPLES));
  }
  imageStore(oOcclusion, pixel, float4(result, result, result, 1.0));
}
