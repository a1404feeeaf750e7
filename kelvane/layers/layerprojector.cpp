/*
 * Turns a layer's UV scale, rotation and offset into one matrix for row vectors.
 */
#include "layers/layerprojector.h"

#include <cmath>

namespace orvo {

void LayerProjector::uvTransform(float r_matrix[16]) const {
  const float a = uvRotation * 3.14159265358979f / 180.0f;
  const float c = std::cos(a), s = std::sin(a);
  // With scale (2, 1) and 90 degrees, (1, 0) lands on (0, 2).
  const float m[16] = {c * uvScale[0], s * uvScale[0], 0, 0, -s * uvScale[1], c * uvScale[1], 0, 0,
                       0,              0,              1, 0, uvOffset[0],    uvOffset[1],    0, 1};
  for (int i = 0; i < 16; ++i) r_matrix[i] = m[i];
}

}  // namespace orvo
