/*
 * Turns a combined matrix into six inward-facing planes and, from those planes alone, solves for
 * the eight corner points. extract() has to run before corners(): while the planes are still zero,
 * the first system is singular and corners() returns false.
 */
#include "render/frustum.h"

#include <cmath>

namespace orvo {

Frustum::Frustum(const matrix* p_m) {
  if (p_m) extract(*p_m);
}

void Frustum::extract(const matrix& p_m) {
  const float* m = p_m.m;
  auto column = [m](int p_j, float (&r_out)[4]) {
    for (int i = 0; i < 4; ++i) r_out[i] = m[4 * i + p_j];
  };
  float c[4][4];
  for (int j = 0; j < 4; ++j) column(j, c[j]);
  for (int i = 0; i < 4; ++i) {
    planes[FRUSTUM_LEFT][i] = c[3][i] + c[0][i];
    planes[FRUSTUM_RIGHT][i] = c[3][i] - c[0][i];
    planes[FRUSTUM_BOTTOM][i] = c[3][i] + c[1][i];
    planes[FRUSTUM_TOP][i] = c[3][i] - c[1][i];
    // The side planes come from -w <= x, y <= w, but clip depth starts at 0, so near needs no c[3]
    // term.
    planes[FRUSTUM_NEAR][i] = c[2][i];
    planes[FRUSTUM_FAR][i] = c[3][i] - c[2][i];
  }
  for (float(&plane)[4] : planes) {
    const float length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
    // A degenerate matrix must not turn every plane into NaN.
    if (!(length > 0.0f)) continue;
    // d is divided too, so the plane stays in place: (0, 0, 2, 6) becomes (0, 0, 1, 3), still at z
    // = -3.
    for (float& value : plane) value /= length;
  }
}

bool Frustum::corners(float (&r_points)[8][4]) const {
  static const int kTriples[8][3] = {
      {FRUSTUM_NEAR, FRUSTUM_BOTTOM, FRUSTUM_LEFT}, {FRUSTUM_NEAR, FRUSTUM_BOTTOM, FRUSTUM_RIGHT},
      {FRUSTUM_NEAR, FRUSTUM_TOP, FRUSTUM_RIGHT},   {FRUSTUM_NEAR, FRUSTUM_TOP, FRUSTUM_LEFT},
      {FRUSTUM_FAR, FRUSTUM_BOTTOM, FRUSTUM_LEFT},  {FRUSTUM_FAR, FRUSTUM_BOTTOM, FRUSTUM_RIGHT},
      {FRUSTUM_FAR, FRUSTUM_TOP, FRUSTUM_RIGHT},    {FRUSTUM_FAR, FRUSTUM_TOP, FRUSTUM_LEFT},
  };
  for (int k = 0; k < 8; ++k) {
    // Rows: the three planes and (0, 0, 0, 1); the point is the inverse's last column.
    matrix system;
    for (int r = 0; r < 3; ++r)
      for (int i = 0; i < 4; ++i) system.m[4 * r + i] = planes[kTriples[k][r]][i];
    system.m[12] = system.m[13] = system.m[14] = 0.0f;
    system.m[15] = 1.0f;
    // Corners before k are already written when this fails.
    if (!invertMatrix(system)) return false;
    for (int i = 0; i < 4; ++i) r_points[k][i] = system.m[4 * i + 3];
  }
  return true;
}

}  // namespace orvo
