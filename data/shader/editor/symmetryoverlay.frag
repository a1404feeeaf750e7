// The symmetry tool's overlay, fragment stage: in mirror mode a bright band where the surface
// crosses the plane through uOrigin with normal uAxis and fainter bands every uScale / 4 on
// both sides; in radial mode a bright core around the axis line and rings every uScale / 4
// around it. uScale keeps the bands a constant size on screen. Premultiplied output.
uniform float3 uOrigin;
uniform float3 uAxis;
uniform float uScale;
uniform float4 uColor;
uniform int uMirrorMode;

BEGIN_PARAMS
  INPUT0(float3, inWorld)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float3 offset = inWorld - uOrigin;
  float along = dot(offset, uAxis);
  float distance = uMirrorMode != 0 ? abs(along) : length(offset - along * uAxis);
  float scale = max(uScale, 1e-6);
  float core = 1.0 - smoothstep(0.0, 0.02 * scale, distance);
  float period = 0.25 * scale;
  float phase = abs(frac(distance / period + 0.5) - 0.5) * period;
  float band = (1.0 - smoothstep(0.0, 0.01 * scale, phase)) * 0.35 * (1.0 - smoothstep(0.0, 2.0 * scale, distance));
  float alpha = uColor.a * max(core, band);
  if (alpha <= 0.001) discard;
  OUT_COLOR0 = float4(uColor.rgb * alpha, alpha);
}
