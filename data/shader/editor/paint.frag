// Baker map editor, UV dab: weight 1 inside the sharpness share of the radius, a smoothstep
// down to 0 at the radius; noise from uNoiseSeed (amplitude 0: no brush asks for it yet). The
// stroke blend state blends uColor by the alpha, weight times flow (uShape.x, already squared).
uniform float3 uColor;
uniform float2 uShape;
uniform float uNoiseSeed;

BEGIN_PARAMS
  INPUT0(float2, inOffset)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float d = length(inOffset);
  if (d >= 1.0) discard;
  float inner = saturate(uShape.y);
  float weight = d <= inner ? 1.0 : 1.0 - smoothstep(inner, 1.0, d);
  float noise = frac(sin(dot(IN_POSITION.xy, float2(12.9898, 78.233)) + uNoiseSeed) * 43758.5453) * 0.0;
  OUT_COLOR0 = float4(uColor, saturate(weight * uShape.x + noise));
}
