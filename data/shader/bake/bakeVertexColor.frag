// The vertex colour pass's shading: the source's vertex colours (RGBA8 words of
// bMeshVertexColors) interpolated at the hit, the colour shaped by uCurve, its alpha as it is.
// uCurve 2.2 (Gamma Curve) takes the stored colours as display values and decodes them through
// the sRGB curve that the map's sRGB view (or the 16-bit map's write) encodes them back with, so
// that a colour comes back as stored; the plain 2.2 power under that encoding took 20 to 12. A
// source without colours (uValidValues 0) writes alpha 0, which the resolve and the alpha fill
// take as no data.
#define BAKE_TARGETS 1
#include "bakeCommon.h"

uniform float uCurve;
uniform int uValidValues;
USE_RAWBUFFER(bMeshVertexColors);

float3 bakeVertexColorCurve(float3 p_color)
{
  if (abs(uCurve - 2.2) < 1e-3)
  {
    float3 low = p_color / 12.92;
    float3 high = pow((p_color + 0.055) / 1.055, float3(2.4, 2.4, 2.4));
    return lerp(high, low, step(p_color, float3(0.04045, 0.04045, 0.04045)));
  }
  return pow(p_color, float3(uCurve, uCurve, uCurve));
}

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
  r_results[0] = float4(bakeVertexColorCurve(saturate(c.rgb)), saturate(c.a));
}
