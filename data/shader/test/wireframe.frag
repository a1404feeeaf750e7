// Test pixel stage after the geometry test: draws edges, uses the pixel-stage system values.
#include "common.hlsl"

uniform float4 uLineColor;
uniform float4 uFillColor;

BEGIN_PARAMS
  INPUT0(float3, edgeDistance)
  OUTPUT_COLOR0(float4)
  OUTPUT_COLOR1(float4)
END_PARAMS
{
  float edge = nearestEdge(edgeDistance);
  float lineAmount = 1.0 - saturate(edge);
  float4 color = mix(uFillColor, uLineColor, lineAmount);
  if (!IN_FRONTFACING) color.rgb *= 0.5;
  OUT_COLOR0 = color;
  OUT_COLOR1 = float4(float(IN_PRIMITIVEID & 255u) / 255.0, float(countbits(IN_COVERAGE)), IN_POSITION.w, 1.0);
}
