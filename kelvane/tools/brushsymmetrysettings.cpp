// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/brushsymmetrysettings.h"

#include <cmath>

namespace orvo {

// Writes the identity first, so each early return (instance 0, an index outside the count,
// symmetry off, an axis without length) still leaves a complete matrix. Mode 0 then builds a
// reflection and every other mode a rotation in m3, and a shared tail makes that linear part act
// about the plane's origin.
void BrushSymmetrySettings::instanceMatrix(int32_t p_index, float* r_matrix) const {
  for (int i = 0; i < 16; ++i) r_matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
  const int32_t count = instanceCount();
  if (p_index <= 0 || p_index >= count) return;
  const float* o = plane + 12;
  float m3[9];  // the linear part, column-major
  if (mode == 0) {
    float n[3] = {plane[0], plane[1], plane[2]};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 0.0f)) return;
    for (float& v : n) v /= length;
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 3; ++r) m3[3 * c + r] = (r == c ? 1.0f : 0.0f) - 2.0f * n[r] * n[c];
  } else {
    float k[3] = {plane[4], plane[5], plane[6]};
    const float length = std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]);
    if (!(length > 0.0f)) return;
    for (float& v : k) v /= length;
    const float angle = 2.0f * 3.14159265f * float(p_index) / float(count);
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    // Rodrigues' rotation about k.
    const float rot[3][3] = {{t * k[0] * k[0] + c, t * k[0] * k[1] - s * k[2], t * k[0] * k[2] + s * k[1]},
                             {t * k[0] * k[1] + s * k[2], t * k[1] * k[1] + c, t * k[1] * k[2] - s * k[0]},
                             {t * k[0] * k[2] - s * k[1], t * k[1] * k[2] + s * k[0], t * k[2] * k[2] + c}};
    // rot is indexed row first and m3 column first, so the copy swaps the indices.
    for (int col = 0; col < 3; ++col)
      for (int r = 0; r < 3; ++r) m3[3 * col + r] = rot[r][col];
  }
  // About the origin: x' = L (x - o) + o.
  for (int col = 0; col < 3; ++col)
    for (int r = 0; r < 3; ++r) r_matrix[4 * col + r] = m3[3 * col + r];
  // The translation o - L o keeps the origin fixed: with normal (1, 0, 0) and origin x = 2 it is 2
  // + 2 = 4, so x = 3 lands on 1.
  for (int r = 0; r < 3; ++r)
    r_matrix[12 + r] = o[r] - (m3[r] * o[0] + m3[3 + r] * o[1] + m3[6 + r] * o[2]);
}

}  // namespace orvo
