// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/catmullrom.h"

#include <cmath>

namespace orvo {

namespace {

using Point = std::array<double, 3>;

// The two nested roots give the distance to the power 0.5: points 16 apart are 4 knots apart.
// Coinciding points give a step of 0, which blend has to handle.
double knotStep(const Point& p_a, const Point& p_b) {
  const double dx = p_b[0] - p_a[0], dy = p_b[1] - p_a[1], dz = p_b[2] - p_a[2];
  return std::sqrt(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// The point between a (at knot ta) and b (at knot tb) for knot t.
Point blend(const Point& p_a, double p_ta, const Point& p_b, double p_tb, double p_t) {
  const double span = p_tb - p_ta;
  // A zero span picks an end point, as the weights below would divide by zero.
  if (!(span != 0.0)) return p_t < p_tb ? p_a : p_b;
  // The weights sum to 1, but t may lie outside the span; one weight is then negative and the
  // result extrapolates.
  const double wa = (p_tb - p_t) / span, wb = (p_t - p_ta) / span;
  return {wa * p_a[0] + wb * p_b[0], wa * p_a[1] + wb * p_b[1], wa * p_a[2] + wb * p_b[2]};
}

}  // namespace

std::array<float, 4> centripetalCatmullRomPoint(const std::array<float, 4>& p_p0, const std::array<float, 4>& p_p1,
                                                const std::array<float, 4>& p_p2, const std::array<float, 4>& p_p3,
                                                float p_fraction) {
  const Point p0 = {p_p0[0], p_p0[1], p_p0[2]}, p1 = {p_p1[0], p_p1[1], p_p1[2]};
  const Point p2 = {p_p2[0], p_p2[1], p_p2[2]}, p3 = {p_p3[0], p_p3[1], p_p3[2]};
  const double t0 = 0.0;
  const double t1 = t0 + knotStep(p0, p1);
  const double t2 = t1 + knotStep(p1, p2);
  const double t3 = t2 + knotStep(p2, p3);
  const double t = t1 + (t2 - t1) * double(p_fraction);
  // With x at 0, 1, 5, 6 the knots are 0, 1, 3, 4; fraction 0.5 gives t = 2, a = 2, 3, 4, b = 8/3,
  // 10/3 and c = 3.
  const Point a1 = blend(p0, t0, p1, t1, t), a2 = blend(p1, t1, p2, t2, t), a3 = blend(p2, t2, p3, t3, t);
  const Point b1 = blend(a1, t0, a2, t2, t), b2 = blend(a2, t1, a3, t3, t);
  const Point c = blend(b1, t1, b2, t2, t);
  return {float(c[0]), float(c[1]), float(c[2]), 0.0f};
}

}  // namespace orvo
