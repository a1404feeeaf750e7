// The screen-shape selections' shared fragment code.
//
// shapeCoverage: how much of the point p (pixels) the rectangle uSelectionArea (in the same
// pixels: min x, min y, max x, max y) covers, or the ellipse inscribed in it when uCircular is
// 1. The signed distance d to the edge (inside positive) gives a ramp centred on the edge:
// over uFeather pixels when feathered, over p_pixel (one pixel of the target) when
// anti-aliased (uAA), else a step.
uniform float4 uSelectionArea;
uniform int uFeather;
uniform float uCircular;
uniform int uAA;

float shapeDistance(float2 p_point, float4 p_area)
{
  if (uCircular > 0.5) {
    float2 centre = 0.5 * (p_area.xy + p_area.zw);
    float2 radius = max(0.5 * (p_area.zw - p_area.xy), float2(1.0e-4, 1.0e-4));
    float2 q = (p_point - centre) / radius;
    float length_q = max(length(q), 1.0e-6);
    float gradient = max(length(q / radius) / length_q, 1.0e-6);
    return (1.0 - length_q) / gradient;
  }
  float2 low = p_point - p_area.xy;
  float2 high = p_area.zw - p_point;
  return min(min(low.x, low.y), min(high.x, high.y));
}

float shapeCoverage(float2 p_point, float4 p_area, float p_pixel)
{
  if (p_area.z <= p_area.x || p_area.w <= p_area.y) return 0.0;
  float d = shapeDistance(p_point, p_area);
  if (uFeather > 0) return saturate(0.5 + d / float(uFeather));
  if (uAA != 0) return saturate(0.5 + d / max(p_pixel, 1.0e-6));
  return d >= 0.0 ? 1.0 : 0.0;
}
