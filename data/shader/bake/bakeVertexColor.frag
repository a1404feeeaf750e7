// The vertex colour pass's shading: the source's vertex colours (RGBA8 words of
// bMeshVertexColors) interpolated at the hit, the colour shaped by uCurve (2.2 turns the
// stored sRGB-like values into linear ones for the map's sRGB view), its alpha as it is. A
// source without colours (uValidValues 0) writes alpha 0, which the resolve and the alpha fill
// take as no data.
#define BAKE_TARGETS 1
#include "bakeCommon.h"

uniform float uCurve;
uniform int uValidValues;
USE_RAWBUFFER(bMeshVertexColors);

float4 bakeVertexColorOf(uint p_vertex)
{
  uint word = rawLoad(bMeshVertexColors, p_vertex);
  return float4(float(word & 255u), float((word >> 8) & 255u), float((word >> 16) & 255u), float(word >> 24)) / 255.0;
}

void bakeShade(BakeHit p_hit, out float4 r_results[3])
{
  r_results[1] = float4(0.0, 0.0, 0.0, 0.0);
  r_results[2] = float4(0.0, 0.0, 0.0, 0.0);
  if (uValidValues == 0)
  {
    r_results[0] = float4(0.0, 0.0, 0.0, 0.0);
    return;
  }
  float4 c = bakeVertexColorOf(p_hit.vertices.x) * p_hit.weights.x + bakeVertexColorOf(p_hit.vertices.y) * p_hit.weights.y +
             bakeVertexColorOf(p_hit.vertices.z) * p_hit.weights.z;
  r_results[0] = float4(pow(saturate(c.rgb), float3(uCurve, uCurve, uCurve)), saturate(c.a));
}
