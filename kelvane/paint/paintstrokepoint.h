// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// PaintStrokePoint: one sampled point of a stored paint stroke.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/vector.h"

namespace orvo {

// STAND-IN for the surface sample point of the surface-picking work (not built yet): the
// fields a stored stroke carries per point, with the defaults a fresh sample has.
struct PaintStrokePoint {
  Vector4 uv = {0, 0, 0, 0};
  Vector4 normal = {0, 0, 0, 0};
  Vector4 tangent = {0, 0, 0, 0};
  Vector4 bitangent = {0, 0, 0, 0};
  Vector4 hitPos = {0, 0, 0, 0};
  Vector4 hitRay = {0, 0, 0, 0};
  Vector4 refNormal = {0, 0, 0, 0};
  matrix frame = matrix::identity();
  int32_t triangle = -1;
  float pressure = 1.0f;
  float tilt = 1.0f;
  float fade = 0.0f;
};

}  // namespace orvo
