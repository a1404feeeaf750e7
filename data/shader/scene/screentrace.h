// Ray march through the screen depth: the ray is projected once and walked in equal screen steps
// (view positions interpolated perspective-correctly), and a step counts as a hit where the ray
// has passed behind the stored surface by less than a thickness that grows with the distance.
// The loops stay loops (HINT_LOOP): unrolled, they make pipeline creation on software drivers
// take minutes.
//
//   tScreenDepth                  the prepass depth (view distance, 0 = nothing drawn)
//   uScreenTraceProjectionMatrix  the projection the depth was drawn with
//   uScreenTraceMaxDistance       the longest ray in scene units (may be infinite)
//   uScreenColorSize              (width, 1 / width, height, 1 / height) of the screen
#ifndef SCENE_SCREENTRACE_H
#define SCENE_SCREENTRACE_H

#include "screenspace.h"

USE_TEXTURE2D(tScreenDepth);
uniform float4x4 uScreenTraceProjectionMatrix;
uniform float uScreenTraceMaxDistance;
uniform float4 uScreenColorSize;

float2 screenTracePixel(float4 p_clip)
{
  float2 ndc = p_clip.xy / p_clip.w;
  return float2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5) * uScreenColorSize.xz;
}

// Fraction of the segment a -> b that stays inside the screen rectangle, starting from a inside.
float screenTraceClip(float2 p_a, float2 p_b)
{
  float2 delta = p_b - p_a;
  float2 limit = float2(delta.x < 0.0 ? 0.0 : uScreenColorSize.x, delta.y < 0.0 ? 0.0 : uScreenColorSize.z);
  float2 t = float2(abs(delta.x) > 1e-6 ? (limit.x - p_a.x) / delta.x : 1.0,
                    abs(delta.y) > 1e-6 ? (limit.y - p_a.y) / delta.y : 1.0);
  return saturate(min(t.x, t.y));
}

// Marches from p_origin along the unit direction p_direction for at most p_maxDistance scene
// units in p_steps screen steps, the first offset by p_jitter (0..1) of a step. On a hit returns
// true with the hit's texture coordinate and the fraction of the march it took.
bool screenTrace(float3 p_origin, float3 p_direction, float p_maxDistance, int p_steps, float p_jitter,
                 out float2 r_uv, out float r_fraction)
{
  r_uv = float2(0.0, 0.0);
  r_fraction = 1.0;
  float span = min(p_maxDistance, 1e4 * max(abs(p_origin.z), 1.0));
  // A perspective ray must stay in front of the eye (a select: see screenViewPosition).
  bool perspective = uPerspective != 0;
  bool away = p_direction.z > 0.0;
  float inFront = (-0.01 * abs(p_origin.z) - p_origin.z) / p_direction.z;
  span = perspective && away ? min(span, inFront) : span;
  if (!(span > 0.0)) return false;
  float3 end = p_origin + p_direction * span;
  float4 h0 = mul(uScreenTraceProjectionMatrix, float4(p_origin, 1.0));
  float4 h1 = mul(uScreenTraceProjectionMatrix, float4(end, 1.0));
  float2 s0 = screenTracePixel(h0);
  float2 s1 = screenTracePixel(h1);
  float clip = screenTraceClip(s0, s1);
  // Interpolate 1/w and position/w linearly in the screen.
  float k0 = 1.0 / h0.w;
  float k1 = 1.0 / h1.w;
  float3 q0 = p_origin * k0;
  float3 q1 = end * k1;
  float2 s1c = lerp(s0, s1, clip);
  float k1c = lerp(k0, k1, clip);
  float3 q1c = lerp(q0, q1, clip);
  if (length(s1c - s0) < 1.0) return false;
  float previous = 0.0;
  float3 previousPosition = p_origin;
  HINT_LOOP
  for (int i = 0; i < p_steps; ++i)
  {
    float t = (float(i) + p_jitter) / float(p_steps);
    float2 pixel = lerp(s0, s1c, t);
    float3 position = lerp(q0, q1c, t) / lerp(k0, k1c, t);
    if (length(pixel - s0) >= 1.0)
    {
      float scene = imageLoad(tScreenDepth, int2(clamp(pixel, float2(0.0, 0.0), uScreenColorSize.xz - 1.0))).r;
      float ray = length(position);
      float thickness = max(0.02 * scene, 1.5 * length(position - previousPosition));
      if (scene > 0.0 && ray > scene && ray - scene < thickness)
      {
        // Refine between the last step in front and this one.
        float lo = previous;
        float hi = t;
        HINT_LOOP
        for (int r = 0; r < 4; ++r)
        {
          float mid = 0.5 * (lo + hi);
          float2 midPixel = lerp(s0, s1c, mid);
          float midRay = length(lerp(q0, q1c, mid) / lerp(k0, k1c, mid));
          float midScene = imageLoad(tScreenDepth, int2(clamp(midPixel, float2(0.0, 0.0), uScreenColorSize.xz - 1.0))).r;
          if (midScene > 0.0 && midRay > midScene) hi = mid;
          else lo = mid;
        }
        r_uv = lerp(s0, s1c, hi) * uScreenColorSize.yw;
        r_fraction = hi;
        return true;
      }
    }
    previous = t;
    previousPosition = position;
  }
  return false;
}

#endif
