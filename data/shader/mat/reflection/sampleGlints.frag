// Glint reflection for the traced passes: evaluation of the glint lobe at the smooth level of
// the dictionary (a traced hit has no pixel footprint of its own), sampling of the facet slopes
// by inverting the dictionary's running sums (tGlintsCDFTex, BGRA8: its .bgr are the density's
// .rgb) and the directional albedo from the Beckmann lookup (cos view, sqrt(alpha), F0).
#include "../matcommon.h"
#include "glintcommon.h"

float3 ReflectionGlintsEvaluate(float3 p_normal, float3 p_tangent, float3 p_view, float3 p_light, float3 p_f0,
                                float p_alpha, float2 p_cellPosition)
{
  float nl = saturate(dot(p_normal, p_light));
  float nv = max(saturate(dot(p_normal, p_view)), 1e-4);
  if (nl <= 0.0) return float3(0.0, 0.0, 0.0);
  float3 bitangent = cross(p_normal, p_tangent);
  float3 h = normalize(p_view + p_light);
  float3 ht = float3(dot(h, p_tangent), dot(h, bitangent), dot(h, p_normal));
  float levels = float(max(uDictionaryInfo.y, 1));
  float d = GlintsDistribution(ht, p_cellPosition, levels - 1.0, p_alpha, 1.0);
  float g2 = 1.0 / (1.0 + glintLambda(nv, p_alpha) + glintLambda(nl, p_alpha));
  float f = pow(1.0 - saturate(dot(p_view, h)), 5.0);
  // D G F / (4 nl nv), times the light's cosine.
  return (p_f0 + (1.0 - p_f0) * f) * (d * g2 / (4.0 * nv));
}

// The slope (in units of alpha) where the running sum of the layer's channel reaches u.
float glintInvertCDF(uint p_layer, uint p_channel, float p_u)
{
  float target = p_u * 255.0;
  uint low = 0u, high = 63u;
  for (int step = 0; step < 6; ++step)
  {
    uint middle = (low + high) / 2u;
    float4 texel = texture2DArrayLod(tGlintsCDFTex, float3((float(middle) + 0.5) / 64.0, 0.5, float(p_layer)), 0.0) * 255.0;
    float value = p_channel == 0u ? texel.b : (p_channel == 1u ? texel.g : (p_channel == 2u ? texel.r : texel.a));
    if (value < target) low = middle + 1u; else high = middle;
  }
  return ((float(low) + 0.5) / 64.0 - 0.5) * GLINT_SLOPE_RANGE;
}

// A light direction reflected about a facet drawn from the cell's distributions at the
// smooth level, for the uniform numbers u.
float3 ReflectionGlintsSample(float3 p_normal, float3 p_tangent, float3 p_view, float p_alpha, float2 p_u,
                              float2 p_cellPosition)
{
  uint2 cell = uint2(int2(floor(p_cellPosition)) + int2(32768, 32768));
  uint h = glintHash(cell.x * 73856093u ^ cell.y * 19349663u);
  uint distributions = uint(max(uDictionaryInfo.x, 1));
  uint levels = uint(max(uDictionaryInfo.y, 1));
  uint dx = h % (distributions * 3u), dy = glintHash(h) % (distributions * 3u);
  float sx = glintInvertCDF((dx % distributions) * levels + levels - 1u, dx / distributions, p_u.x);
  float sy = glintInvertCDF((dy % distributions) * levels + levels - 1u, dy / distributions, p_u.y);
  float3 bitangent = cross(p_normal, p_tangent);
  float3 facet = normalize(-(sx * p_alpha) * p_tangent - (sy * p_alpha) * bitangent + p_normal);
  return reflect(-p_view, facet);
}

float ReflectionGlintsFresnel(float p_nv, float p_alpha, float p_f0)
{
  return texture3DLod(tFresnelBeckmann, float3(p_nv, sqrt(p_alpha), p_f0), 0.0).r;
}

#include "glintMap.frag"

// The hooks of the traced hits: the glint lobe is the reflection of the hit's light ray and of
// its path, at the facets' alpha and the hit's cell, weighed by the Beckmann lobe's directional
// albedo as the light pass weighs the sky.
float3 ReflectionGlintsTraceBase(MaterialState s, float3 p_view, float2 p_u, out float3 r_weight)
{
  float alpha = glintAlpha(GlintMapValues(s.texCoord, s.gloss).y);
  float2 ab = glintAlbedo(dot(s.normal, p_view), alpha);
  r_weight = saturate(saturate(s.reflectivity) * ab.x + ab.y);
  // The weight is the lobe's whole albedo: a reflection about a facet that still points below
  // the surface is mirrored above it, as the GGX lobe's, rather than lost.
  float3 l = ReflectionGlintsSample(s.normal, glintTangent(s), p_view, alpha, p_u, s.texCoord * glintCells());
  float below = dot(l, s.normal);
  return below < 0.0 ? l - 2.0 * below * s.normal : l;
}

float3 ReflectionGlintsTraceLight(MaterialState s, float3 p_view, float3 p_light)
{
  float alpha = glintAlpha(GlintMapValues(s.texCoord, s.gloss).y);
  return ReflectionGlintsEvaluate(s.normal, glintTangent(s), p_view, p_light, saturate(s.reflectivity), alpha,
                                  s.texCoord * glintCells());
}

#define MATERIAL_TRACE_REFLECTION(s, v, u, w) ReflectionGlintsTraceBase(s, v, u, w)
#define MATERIAL_TRACE_REFLECTION_LIGHT(s, v, l) ReflectionGlintsTraceLight(s, v, l)
