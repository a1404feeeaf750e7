// Screen-space passes over the prepass targets (encodings in mat/prepass.h): view positions from
// the stored view distance, and a ray march through the screen depth.
//
//   uUnproject    turns texture coordinates (top row at v = 0) into a view-space ray:
//                 perspective: xy = (uv * uUnproject.xy + uUnproject.zw) * z at view depth z;
//                 orthographic: xy = uv * uUnproject.xy + uUnproject.zw
//   uPerspective  1 for a perspective camera, else 0
// The camera looks down -z; the prepass depth holds the distance from the eye (0: nothing).
#ifndef SCENE_SCREENSPACE_H
#define SCENE_SCREENSPACE_H

#include "../mat/prepass.h"

uniform float4 uUnproject;
uniform int uPerspective;

// The view-space point seen at uv at a distance p_distance from the eye. The projection is
// chosen by a select, not by a branch on uPerspective alone: software drivers build a program
// again for every draw whose constants decide a branch.
float3 screenViewPosition(float2 p_uv, float p_distance)
{
  float2 ray = p_uv * uUnproject.xy + uUnproject.zw;
  float3 perspective = -p_distance * normalize(float3(ray, 1.0));
  float3 orthographic = float3(ray, -sqrt(max(p_distance * p_distance - dot(ray, ray), 0.0)));
  return uPerspective != 0 ? perspective : orthographic;
}

// The unit vector from the point towards the eye.
float3 screenViewVector(float3 p_position)
{
  return uPerspective != 0 ? normalize(-p_position) : float3(0.0, 0.0, 1.0);
}

float3 screenViewNormal(float4 p_encoded)
{
  return prepassDecodeNormal(p_encoded.xy);
}

// A frame (tangent, bitangent) around a unit normal.
void screenBasis(float3 p_normal, out float3 r_tangent, out float3 r_bitangent)
{
  float3 up = abs(p_normal.z) < 0.999 ? float3(0.0, 0.0, 1.0) : float3(1.0, 0.0, 0.0);
  r_tangent = normalize(cross(up, p_normal));
  r_bitangent = cross(p_normal, r_tangent);
}

#endif
