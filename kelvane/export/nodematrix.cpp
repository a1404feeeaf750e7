/*
 * Decides whether a matrix splits into translation, rotation and per-axis scale, and derives the
 * cofactors and determinant of three axes, as plain arithmetic without shared state.
 */
#include "export/nodematrix.h"

#include <cmath>

namespace orvo {

bool isTRSMatrix(const float* p_m) {
  for (int i = 0; i < 16; ++i)
    if (!std::isfinite(p_m[i])) return false;
  if (p_m[3] != 0.0f || p_m[7] != 0.0f || p_m[11] != 0.0f || p_m[15] != 1.0f) return false;
  double axes[3][3];
  for (int a = 0; a < 3; ++a) {
    const double length = std::sqrt(double(p_m[4 * a]) * p_m[4 * a] + double(p_m[4 * a + 1]) * p_m[4 * a + 1] +
                                    double(p_m[4 * a + 2]) * p_m[4 * a + 2]);
    if (!(length > 1e-20)) return false;
    for (int k = 0; k < 3; ++k) axes[a][k] = p_m[4 * a + k] / length;
  }
  // The axes have unit length here, so each dot product is a cosine and the tolerance does not
  // depend on scale. Handedness is not tested, so mirrors pass.
  for (int a = 0; a < 3; ++a)
    for (int b = a + 1; b < 3; ++b)
      if (std::fabs(axes[a][0] * axes[b][0] + axes[a][1] * axes[b][1] + axes[a][2] * axes[b][2]) > 1e-5) return false;
  return true;
}

// Axes of a plain scale 2, 3, 4 give the cofactor diagonal 12, 8, 6 and return 24. The two arrays
// must not overlap.
double axesCofactors(const double (&p_a)[3][3], double (&r_cof)[3][3]) {
  for (int c = 0; c < 3; ++c) {
    const double* u = p_a[(c + 1) % 3];
    const double* v = p_a[(c + 2) % 3];
    r_cof[c][0] = u[1] * v[2] - u[2] * v[1];
    r_cof[c][1] = u[2] * v[0] - u[0] * v[2];
    r_cof[c][2] = u[0] * v[1] - u[1] * v[0];
  }
  return p_a[0][0] * r_cof[0][0] + p_a[0][1] * r_cof[0][1] + p_a[0][2] * r_cof[0][2];
}

}  // namespace orvo
