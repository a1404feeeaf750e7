// Glint reflection in the light pass: each light reflected by the glint lobe (glintcommon.h)
// with Beckmann masking and Schlick's Fresnel; the sky's reflection cube read in the mirror
// direction at the facets' roughness and scaled by the lobe's directional albedo. The pixel's
// footprint in glint cells is found once per pixel (MATERIAL_GLINTS) from the texture
// coordinate's derivatives, jittered by uGlintsSeed inside the pixel.
#include "../matcommon.h"
#include "ggxcommon.h"
#include "glintcommon.h"

#ifndef MATERIAL_PASS_COMPONENTVIEW
uniform float uReflectionBrightness;
#endif

// Cell position (xy), level (z), facet alpha (w); and the glint intensity.
static float4 g_glintFootprint = float4(0.0, 0.0, 0.0, 0.25);
static float g_glintIntensity = 0.0;

void ReflectionGlintsFootprint(inout MaterialState s)
{
  float2 values = GlintMapValues(s.texCoord, s.gloss);
  float cells = glintCells();
  float2 dx = ddx(s.texCoord) * cells;
  float2 dy = ddy(s.texCoord) * cells;
  float footprint = max(max(length(dx), length(dy)), 1e-6);
  uint jitter = glintHash(uint(uGlintsSeed));
  float2 offset = (float2(float(jitter & 0xffffu), float(jitter >> 16)) / 65535.0 - 0.5) * (dx + dy) * 0.5;
  float levels = float(max(uDictionaryInfo.y, 1));
  // One facet per cell at a footprint of 1/16 cell, a level more for each doubling.
  float level = clamp(floor(log2(footprint) + 4.0), 0.0, levels - 1.0);
  g_glintFootprint = float4(s.texCoord * cells + offset, level, glintAlpha(values.y));
  g_glintIntensity = values.x;
}

float3 ReflectionGlintsLight(MaterialState s, float3 p_view, float3 p_light)
{
  float nl = saturate(dot(s.normal, p_light));
  float nv = max(saturate(dot(s.normal, p_view)), 1e-4);
  if (nl <= 0.0) return float3(0.0, 0.0, 0.0);
  float3 h = normalize(p_view + p_light);
  // The facets' slopes are measured in the frame of the shading normal: the mesh's tangent
  // need not be at right angles to it (tangent conventions that the shader orthogonalises, or
  // a normal map's normal), and a slanted frame misplaces the highlight.
  float3 tangent = glintTangent(s);
  float3 bitangent = cross(s.normal, tangent) * (dot(cross(s.normal, s.tangent), s.bitangent) < 0.0 ? -1.0 : 1.0);
  float3 ht = float3(dot(h, tangent), dot(h, bitangent), dot(h, s.normal));
  float a = g_glintFootprint.w;
  float d = GlintsDistribution(ht, g_glintFootprint.xy, g_glintFootprint.z, a, g_glintIntensity);
  float g2 = 1.0 / (1.0 + glintLambda(nv, a) + glintLambda(nl, a));
  return GGXSchlick(s.reflectivity, s.fresnelColor, dot(p_view, h)) * (d * g2 / (4.0 * nv));
}

float3 ReflectionGlintsEnv(MaterialState s, float3 p_view)
{
  float a = g_glintFootprint.w;
  float2 ab = glintAlbedo(dot(s.normal, p_view), a);
  float3 l = reflect(-p_view, s.normal);
  return MAT_TEXCUBELOD(tReflectionCubeMap, l, sqrt(a) * 6.0).rgb * (s.reflectivity * ab.x + ab.y);
}

#ifdef MATERIAL_PASS_LIGHT
#define MATERIAL_GLINTS(s) ReflectionGlintsFootprint(s)
#define MATERIAL_REFLECTION_LIGHT(s, v, l) ReflectionGlintsLight(s, v, l)
#define MATERIAL_REFLECTION_ENV(s, v) ReflectionGlintsEnv(s, v) * uReflectionBrightness
// The layers below keep what the facets leave: the Beckmann lobe's albedo at the facets' alpha.
#define MATERIAL_REFLECTION_ALBEDO(s, nv) glintAlbedo(nv, g_glintFootprint.w)
#endif
