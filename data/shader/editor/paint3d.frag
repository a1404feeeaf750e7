// Baker map editor, 3D brush: the coverage of the unit brush sphere at this texel's surface
// point, with the falloff of the UV dab, times the flow (uShape.x, already squared) as the UV
// dab's strength is.
uniform float2 uShape;
uniform float uNoiseSeed;

BEGIN_PARAMS
  INPUT0(float3, inBrushPosition)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float d = length(inBrushPosition);
  if (d >= 1.0) discard;
  float inner = saturate(uShape.y);
  float weight = d <= inner ? 1.0 : 1.0 - smoothstep(inner, 1.0, d);
  float noise = frac(sin(dot(IN_POSITION.xy, float2(12.9898, 78.233)) + uNoiseSeed) * 43758.5453) * 0.0;
  float coverage = saturate(weight * uShape.x + noise);
  OUT_COLOR0 = float4(coverage, coverage, coverage, coverage);
}
