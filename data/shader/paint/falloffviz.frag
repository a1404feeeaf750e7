// The backface falloff graph: across the rectangle the angle between the surface and the view
// runs from 0 (left) to 180 degrees (right); the curve is the paint weight there: full up to
// where the falloff begins, falling to nothing at the culling angle (uMaxAngle holds its
// cosine); uFalloffAmount is the share of the range above the culling angle that fades. The
// area under the curve is filled faintly in uPaintColor, the curve and the culling angle's
// marker drawn in it. Premultiplied output over a dark backing.
uniform float uFalloffAmount;
uniform float uMaxAngle;
uniform float3 uPaintColor;

BEGIN_PARAMS
  INPUT0(float2, inLocal)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float angle = inLocal.x * 3.14159;
  float c = cos(angle);
  float width = max(saturate(uFalloffAmount) * (1.0 - uMaxAngle), 1e-4);
  float weight = smoothstep(uMaxAngle, uMaxAngle + width, c);
  // The curve's height at this column, kept off the rectangle's edges.
  float curve = 0.08 + 0.84 * weight;
  float pixel = max(fwidth(inLocal.y), 1e-4);
  // Two pixels thick at full strength, with a one-pixel soft edge.
  float onCurve = 1.0 - saturate((abs(inLocal.y - curve) - pixel) / pixel);
  float fill = inLocal.y < curve ? 0.3 : 0.0;
  float markerX = acos(clamp(uMaxAngle, -1.0, 1.0)) / 3.14159;
  float marker = 1.0 - saturate(abs(inLocal.x - markerX) / max(fwidth(inLocal.x), 1e-4));
  float a = saturate(max(max(onCurve, fill), marker * 0.6));
  float3 backing = float3(0.05, 0.05, 0.05);
  float3 rgb = lerp(backing, uPaintColor, a);
  OUT_COLOR0 = float4(rgb, 1.0);
}
