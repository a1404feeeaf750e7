// The height and position pass's shading. Target 0: the hit's height above the destination
// surface along the destination normal, h, as the ray's distance d = -h times the scale plus
// the bias of uHeightScaleBias (inner distance 0, outer 1), dithered. Target 1: the hit's
// world position normalised by uNormalizationMode (0 the bounds box per axis, 1 the sphere
// around the box as 0.5 + 0.5 (p - centre) / radius, 2 unnormalised).
#define BAKE_TARGETS 2
#include "bakeCommon.h"
#include "bakeDither.h"

uniform float2 uHeightScaleBias;
uniform float uDitherScaleHeight;
uniform int uNormalizationMode;
uniform float3 uPositionMin;
uniform float3 uPositionMax;

void bakeShade(BakeHit p_hit, out float4 r_results[3])
{
  float height = dot(p_hit.position - p_hit.destinationPosition, p_hit.destinationNormal);
  float value = saturate(bakeDither(-height * uHeightScaleBias.x + uHeightScaleBias.y, uDitherScaleHeight, p_hit.texel, 0u));
  r_results[0] = float4(value, value, value, 1.0);
  float3 p = p_hit.position;
  float3 extent = uPositionMax - uPositionMin;
  if (uNormalizationMode == 0)
  {
    // An axis without extent (a flat bake) reads 0.
    p = float3(extent.x > 0.0 ? (p.x - uPositionMin.x) / extent.x : 0.0,
               extent.y > 0.0 ? (p.y - uPositionMin.y) / extent.y : 0.0,
               extent.z > 0.0 ? (p.z - uPositionMin.z) / extent.z : 0.0);
  }
  else if (uNormalizationMode == 1)
  {
    float radius = 0.5 * length(extent);
    p = radius > 0.0 ? 0.5 + 0.5 * (p - 0.5 * (uPositionMin + uPositionMax)) / radius : float3(0.5, 0.5, 0.5);
  }
  r_results[1] = float4(p, 1.0);
  r_results[2] = float4(0.0, 0.0, 0.0, 0.0);
}
