// Sheen colour, tint and roughness of the microfiber diffusion: colour from uSheenColor times
// the sheen map, tinted towards the albedo; roughness from its map or the gloss.
#include "../matcommon.h"

MAT_MAP(tSheenMap);
uniform float4 uSheenColor;
uniform int uSheenGrayscale;
#ifndef MATERIAL_PASS_EXPORT
MAT_MAP(tSheenRoughnessMap);
uniform float2 uSheenRoughnessScaleBias;
uniform float4 uSheenRoughnessSwizzle;
uniform int uSheenUseMicrosurface;
#endif

void SheenMap(inout MaterialState s)
{
  float4 texel = MAT_MAP2D(tSheenMap, s.texCoord);
  if (uSheenGrayscale != 0) texel.rgb = texel.rrr;
  float3 tint = s.albedo / max(max(s.albedo.r, max(s.albedo.g, s.albedo.b)), 1e-4);
  s.sheenColor = texel.rgb * uSheenColor.rgb * lerp(float3(1.0, 1.0, 1.0), tint, uSheenColor.a);
  s.sheenTint = uSheenColor.a;
#ifndef MATERIAL_PASS_EXPORT
  float r = dot(MAT_MAP2D(tSheenRoughnessMap, s.texCoord), uSheenRoughnessSwizzle);
  r = saturate(r * uSheenRoughnessScaleBias.x + uSheenRoughnessScaleBias.y);
  s.sheenRoughness = uSheenUseMicrosurface != 0 ? 1.0 - s.gloss : r;
#endif
}

#define MATERIAL_SHEEN(s) SheenMap(s)
