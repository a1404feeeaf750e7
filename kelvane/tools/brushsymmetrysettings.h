// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// BrushSymmetrySettings: mirror or radial symmetry of painting: on/off, mode (0 mirror,
// 1 radial), the radial count and the mirror plane / radial axis as a matrix.
//
// Stand-in: the painting engine's symmetry record of a paint effect's tool slot; replaced by
// it when the engine lands.
#pragma once

#include <cstdint>

namespace orvo {

struct BrushSymmetrySettings {
  bool enabled = false;
  int32_t mode = 0;         // 0 mirror, 1 radial
  int32_t radialCount = 2;  // kept within 1..16 by validate
  float plane[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // rows: axes, origin

  void validate() {
    if (radialCount < 1) radialCount = 1;
    if (radialCount > 16) radialCount = 16;
  }
};

}  // namespace orvo
