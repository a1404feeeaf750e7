/*
 * Encloses a transformed box by taking the extremes of its eight corners, with the matrix stored
 * column by column and its translation in elements 12 to 14.
 */
#include "core/bounds.h"

#include <algorithm>
#include <limits>

#include "core/matrix.h"

namespace orvo {

Bounds transformBounds(const Bounds& p_box, const matrix& p_m) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // Starts inverted, so the first corner sets both ends.
  Bounds out = {{kInf, kInf, kInf}, {-kInf, -kInf, -kInf}};
  const float* m = p_m.m;
  for (int corner = 0; corner < 8; ++corner) {
    // Bits 0, 1 and 2 pick the maximum of x, y and z: corner 5 is maximum x, minimum y, maximum z.
    float x = (corner & 1) ? p_box.maximum.x : p_box.minimum.x;
    float y = (corner & 2) ? p_box.maximum.y : p_box.minimum.y;
    float z = (corner & 4) ? p_box.maximum.z : p_box.minimum.z;
    float tx = m[0] * x + m[4] * y + m[8] * z + m[12];
    float ty = m[1] * x + m[5] * y + m[9] * z + m[13];
    float tz = m[2] * x + m[6] * y + m[10] * z + m[14];
    out.minimum = {std::min(out.minimum.x, tx), std::min(out.minimum.y, ty), std::min(out.minimum.z, tz)};
    out.maximum = {std::max(out.maximum.x, tx), std::max(out.maximum.y, ty), std::max(out.maximum.z, tz)};
  }
  return out;
}

}  // namespace orvo
