// Axis-aligned boxes: six floats, the minimum x, y, z then the maximum x, y, z.
#pragma once

#include "core/vector.h"

namespace orvo {

struct matrix;

struct Bounds {
  Vector3 minimum;
  Vector3 maximum;
};

// The box around the eight corners of p_box transformed as points by p_m (M p with w = 1;
// the last row is not used).
Bounds transformBounds(const Bounds& p_box, const matrix& p_m);

}  // namespace orvo
