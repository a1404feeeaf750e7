// The positional projections' plane choice, shared by the patterns laid out over a plane of the
// surface position (checkered, tiles, the gradient projector).
//
// Tri-Planar: the surface normal chooses among the axis planes (z: x-y, x: z-y, y: x-z). The
// normal is the geometric one turned towards the project's tangent-space normal map
// (tTripNormal through uTripNormalScale and uTripNormalBias, when uTripNormalMap is set) by
// uTripFragNormal (0 the geometric normal, 1 the map's). uTripFade widens the hand-over between
// planes: an axis takes part while its share of the normal is within uTripFade of the largest
// one, weighted linearly; 0 is a hard choice, 1 weighs all three by the normal's components.
//
// Planar: the projector's x-y plane; with uPlanarClampCoords the position is held to the
// projector's square (-1..1), so the pattern's edge stretches on outside it instead of repeating.
#ifndef EFFECT_PROJECTION_H
#define EFFECT_PROJECTION_H

#if defined(EFFECT_TRIPLANAR)
uniform float uTripFade;
uniform float uTripFragNormal;
uniform int uTripNormalMap;
uniform int uTripNormalSRGB;  // the map samples through an sRGB view: re-encoded to its stored values
uniform float4 uTripNormalScale;
uniform float4 uTripNormalBias;
USE_TEXTURE2D_NOSAMPLER(tTripNormal);

float3 tripFragmentNormal(float3 p_normal, float4 p_tangent, int2 p_texel)
{
  float length2 = dot(p_normal, p_normal);
  float3 n = length2 > 1e-24 ? p_normal * rsqrt(length2) : float3(0.0, 0.0, 1.0);
  float weight = saturate(uTripFragNormal);
  if (uTripNormalMap == 0 || !(weight > 0.0)) return n;
  float4 stored;
  LAYER_FETCH(tTripNormal, p_texel, stored)
  if (uTripNormalSRGB != 0) stored.xyz = layerLinearToSrgb(stored.xyz);
  float3 t = stored.xyz * uTripNormalScale.xyz + uTripNormalBias.xyz;
  float3 tangent = p_tangent.xyz - n * dot(n, p_tangent.xyz);
  float tangentLength = length(tangent);
  if (tangentLength > 1e-6)
    tangent /= tangentLength;
  else
    tangent = abs(n.z) < 0.9 ? normalize(cross(float3(0.0, 0.0, 1.0), n)) : float3(1.0, 0.0, 0.0);
  float3 bitangent = cross(n, tangent) * (p_tangent.w < 0.0 ? -1.0 : 1.0);
  float3 mapped = tangent * t.x + bitangent * t.y + n * t.z;
  float mappedLength = length(mapped);
  if (!(mappedLength > 1e-6)) return n;
  float3 m = lerp(n, mapped / mappedLength, weight);
  float mLength = length(m);
  return mLength > 1e-6 ? m / mLength : n;
}

// The weights of the x, y and z planes (summing to 1).
float3 tripWeights(float3 p_normal)
{
  float3 a = abs(p_normal);
  float top = max(a.x, max(a.y, a.z));
  float fade = saturate(uTripFade);
  float3 w;
  if (fade * top > 1e-6) {
    w = saturate(1.0 - (top - a) / (fade * top));
  } else {
    // A hard choice, z before x before y on a tie.
    w = a.z >= a.x && a.z >= a.y ? float3(0.0, 0.0, 1.0) : (a.x >= a.y ? float3(1.0, 0.0, 0.0) : float3(0.0, 1.0, 0.0));
  }
  return w / max(w.x + w.y + w.z, 1e-6);
}

// The plane position of axis k (0 x: z-y, 1 y: x-z, 2 z: x-y).
float2 tripPlane(float3 p_position, int p_axis)
{
  return p_axis == 2 ? p_position.xy : (p_axis == 0 ? p_position.zy : p_position.xz);
}
#endif

#if defined(EFFECT_PLANAR)
uniform int uPlanarClampCoords;

float2 planarCoords(float3 p_position)
{
  return uPlanarClampCoords != 0 ? clamp(p_position.xy, float2(-1.0, -1.0), float2(1.0, 1.0)) : p_position.xy;
}
#endif

#endif
