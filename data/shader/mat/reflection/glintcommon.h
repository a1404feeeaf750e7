// The glint lobe shared by the light and the traced glint sources.
//
// A surface is cut into cells of texture space (their count grows with uGlintSetting.x, the
// density). Each cell draws two distributions of the dictionary (64 layers of 3 channels) by a
// hash of its position, one for the x and one for the y slope of the facets, and reads them at
// a level chosen by the pixel's footprint in cells: few facets (sharp sparkles) when a pixel
// covers little of a cell, many (tending to the smooth Beckmann distribution, channel 3) when
// it covers many. The slope density P22 = px(x / a) py(y / a) / a^2 of the half vector gives
// the distribution D = P22 / cos^4(h), bounded by uGlintSetting.z times the smooth one.
// Dictionary texels cover slopes of -4 s to 4 s, s = 1/sqrt(2) (a Beckmann slope at a = 1).
#include "../matcommon.h"

#ifndef MAT_GLINT_COMMON
#define MAT_GLINT_COMMON
USE_TEXTURE2DARRAY(tGlintsPDFTex);
USE_TEXTURE2DARRAY(tGlintsCDFTex);
USE_TEXTURE3D(tFresnelBeckmann);
uniform float4 uGlintSetting;  // density, e, exp(e), footprint scale of the output size
uniform float uGlintExtent;
uniform int2 uDictionaryInfo;  // distributions per channel, levels
uniform int uGlintsSeed;

#define GLINT_SLOPE_RANGE 5.656854  // 8 s

uint glintHash(uint p_value)
{
  p_value ^= p_value >> 16;
  p_value *= 0x7feb352du;
  p_value ^= p_value >> 15;
  p_value *= 0x846ca68bu;
  p_value ^= p_value >> 16;
  return p_value;
}

float glintAlpha(float p_roughness)
{
  float r = lerp(0.05, 1.0, saturate(p_roughness));
  return r * r;
}

// The surface's tangent at right angles to its shading normal (any direction in the plane
// where the tangent runs along the normal).
float3 glintTangent(MaterialState s)
{
  float3 t = s.tangent - s.normal * dot(s.normal, s.tangent);
  if (dot(t, t) > 1e-8) return normalize(t);
  float3 up = abs(s.normal.z) < 0.999 ? float3(0.0, 0.0, 1.0) : float3(1.0, 0.0, 0.0);
  return normalize(cross(up, s.normal));
}

// Cells per unit of texture space.
float glintCells()
{
  return 64.0 * max(uGlintSetting.x, 1e-3) * max(uGlintSetting.w, 1e-3);
}

// The density of one dictionary channel at a normalised slope (in units of a).
float glintDensity(uint p_distribution, float p_level, float p_slope)
{
  uint distributions = uint(max(uDictionaryInfo.x, 1));
  uint layer = (p_distribution % distributions) * uint(max(uDictionaryInfo.y, 1)) + uint(p_level);
  uint channel = (p_distribution / distributions) % 3u;
  float u = p_slope / GLINT_SLOPE_RANGE + 0.5;
  if (u <= 0.0 || u >= 1.0) return 0.0;
  float4 texel = texture2DArrayLod(tGlintsPDFTex, float3(u, 0.5, float(layer)), 0.0);
  return channel == 0u ? texel.r : (channel == 1u ? texel.g : texel.b);
}

float glintSmoothDensity(float p_slope)
{
  float u = p_slope / GLINT_SLOPE_RANGE + 0.5;
  if (u <= 0.0 || u >= 1.0) return 0.0;
  return texture2DArrayLod(tGlintsPDFTex, float3(u, 0.5, 0.0), 0.0).a;
}

// D of the glints for a half vector in tangent space, at a cell position and a level.
float GlintsDistribution(float3 p_half, float2 p_cellPosition, float p_level, float p_alpha, float p_intensity)
{
  if (p_half.z <= 0.0) return 0.0;
  float2 slope = -p_half.xy / p_half.z / p_alpha;
  float smoothP = glintSmoothDensity(slope.x) * glintSmoothDensity(slope.y);
  uint2 cell = uint2(int2(floor(p_cellPosition)) + int2(32768, 32768));
  uint h = glintHash(cell.x * 73856093u ^ cell.y * 19349663u);
  uint distributions = uint(max(uDictionaryInfo.x, 1)) * 3u;
  float glintP = glintDensity(h % distributions, p_level, slope.x) *
                 glintDensity(glintHash(h) % distributions, p_level, slope.y);
  float p = lerp(smoothP, min(glintP, smoothP * uGlintSetting.z), p_intensity);
  float c2 = p_half.z * p_half.z;
  return p / (p_alpha * p_alpha * c2 * c2);
}

// Smith's masking of the Beckmann distribution (rational fit of Lambda).
float glintLambda(float p_cos, float p_alpha)
{
  float c = clamp(p_cos, 1e-4, 1.0);
  float a = c / (p_alpha * sqrt(max(1.0 - c * c, 1e-8)));
  if (a >= 1.6) return 0.0;
  return (1.0 - 1.259 * a + 0.396 * a * a) / (3.535 * a + 2.181 * a * a);
}

// The directional albedo of the Beckmann lobe: (scale of F0, bias).
float2 glintAlbedo(float p_nv, float p_alpha)
{
  float3 at = float3(saturate(p_nv), sqrt(p_alpha), 0.0);
  float a0 = texture3DLod(tFresnelBeckmann, float3(at.x, at.y, 1.0 / 32.0), 0.0).r;
  float a1 = texture3DLod(tFresnelBeckmann, float3(at.x, at.y, 31.0 / 32.0), 0.0).r;
  // The table's F0 axis runs from 1/32 to 31/32: extrapolate to F0 = 0 and 1.
  float slope = (a1 - a0) * (16.0 / 15.0);
  float bias = a0 - slope / 32.0;
  return float2(slope, bias);
}
#endif
