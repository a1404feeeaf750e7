/*
 * Clamps float rectangles to non-negative integers through one shared helper, and measures
 * point-to-midpoint distance.
 */
#include "core/smallops.h"

#include <cmath>
#include <cstring>

namespace orvo {

namespace {

// 0 for a negative (or not-a-number) value, else truncated toward zero.
int32_t nonNegative(float p_value) {
  // Negated so that NaN, which fails every ordered comparison, returns here instead of reaching
  // the cast.
  if (!(p_value > 0.0f)) return 0;
  // The literal rounds to 2147483648.0f, so the largest float left to cast is 2147483520.
  if (p_value >= 2147483647.0f) return 2147483647;
  return static_cast<int32_t>(p_value);
}

}  // namespace

IntRect makeIntRect(float p_x, float p_y, float p_width, float p_height) {
  IntRect rect;
  rect.x = nonNegative(p_x);
  rect.y = nonNegative(p_y);
  rect.width = nonNegative(p_width);
  // Needs the raw p_y, since rect.y is already clamped: y -10 turns height 30 into 20, and height
  // 5 into 0.
  rect.height = nonNegative(p_y < 0.0f ? p_height + p_y : p_height);
  return rect;
}

float midpointDistance(const Vector3& p_a, const Vector3& p_b, const Vector3& p_c) {
  const float dx = (p_a.x + p_b.x) * 0.5f - p_c.x;
  const float dy = (p_a.y + p_b.y) * 0.5f - p_c.y;
  const float dz = (p_a.z + p_b.z) * 0.5f - p_c.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace orvo
