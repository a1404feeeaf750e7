// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// MeshHit: a triangle hit handed to getSurfaceData.
#pragma once

#include <cstdint>

namespace orvo {

struct MeshHit {
  bool hit = false;
  float distance = __builtin_huge_valf();
  float weights[3] = {1.0f, 0.0f, 0.0f};  // barycentric weights of the triangle's corners
  uint32_t triangle = 0;                  // local to the sub-mesh's range
};

}  // namespace orvo
