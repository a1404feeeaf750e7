/*
 * Moves angles to the turn nearest a reference, and compares two Euler triples by their summed
 * absolute change over the three axes.
 */
#include "core/angle.h"

#include <cmath>

namespace orvo {

double unwrapAngleNear(double p_angle, double p_reference) {
  if (p_angle < p_reference) {
    double d = std::fmod(p_reference - p_angle, 360.0);
    return d > 180.0 ? p_reference - d + 360.0 : p_reference - d;
  }
  // The difference is not negative here, so d lies in [0, 360). For (350, 10), d is 340 and the
  // result 10 + 340 - 360 = -10.
  double d = std::fmod(p_angle - p_reference, 360.0);
  return d > 180.0 ? p_reference + d - 360.0 : p_reference + d;
}

void nearerEulerTriple(const double p_a[3], const double p_b[3], const double p_previous[3], double r_out[3]) {
  double a[3], b[3];
  double distanceA = 0.0, distanceB = 0.0;
  for (int i = 0; i < 3; ++i) {
    a[i] = unwrapAngleNear(p_a[i], p_previous[i]);
    b[i] = unwrapAngleNear(p_b[i], p_previous[i]);
    distanceA += std::fabs(a[i] - p_previous[i]);
    distanceB += std::fabs(b[i] - p_previous[i]);
  }
  const double* chosen = distanceA > distanceB ? b : a;
  for (int i = 0; i < 3; ++i) r_out[i] = chosen[i];
}

}  // namespace orvo
