// interpolateCatmullRom: one piece of a Catmull-Rom style cubic in double precision, the cubic
// through p1 at t1 and p2 at t2 whose slopes there are s2 (p2 - p0) / (t2 - t0) and
// s1 (p3 - p1) / (t3 - t1). The knots must increase (t0 < t1 < t2 < t3); the caller repairs
// them first. Colour ramps sample their handles with it (tension factors 1).
#pragma once

namespace orvo {

inline double interpolateCatmullRom(double p_x, const double p_t[4], const double p_p[4], double p_s1, double p_s2) {
  const double t = (p_x - p_t[1]) / (p_t[2] - p_t[1]);
  const double a = p_p[1] + (p_x - p_t[1]) * p_s2 * (p_p[2] - p_p[0]) / (p_t[2] - p_t[0]);
  const double b = p_p[2] + (p_x - p_t[2]) * p_s1 * (p_p[3] - p_p[1]) / (p_t[3] - p_t[1]);
  const double l = (1.0 - t) * p_p[1] + t * p_p[2];
  return (1.0 - t) * ((1.0 - t) * a + t * l) + t * ((1.0 - t) * l + t * b);
}

}  // namespace orvo
