#include "core/angle.h"

#include <cmath>

namespace orvo {

double unwrapAngleNear(double p_angle, double p_reference) {
  if (p_angle < p_reference) {
    double d = std::fmod(p_reference - p_angle, 360.0);
    return d > 180.0 ? p_reference - d + 360.0 : p_reference - d;
  }
  double d = std::fmod(p_angle - p_reference, 360.0);
  return d > 180.0 ? p_reference + d - 360.0 : p_reference + d;
}

}  // namespace orvo
