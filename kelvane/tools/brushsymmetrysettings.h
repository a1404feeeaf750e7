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
  // The mirror plane and radial axis: columns 0-2 its axes (the mirror's normal the first, the
  // radial axis the second), column 3 its origin.
  float plane[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  // How many instances paint: 1 when off, 2 mirrored, the radial count (at least 2) radially.
  int32_t instanceCount() const {
    if (!enabled) return 1;
    if (mode == 0) return 2;
    return radialCount >= 2 ? radialCount : 1;
  }
  // Instance i's matrix (column-major): the identity for instance 0, the reflection through the
  // plane for the mirror, the turn by i / count of a full circle about the axis for radial.
  void instanceMatrix(int32_t p_index, float* r_matrix) const;

  // The guides into the current scene view: for a mirror the lines where the plane cuts the
  // project's meshes and the plane as a translucent rectangle sized to the meshes, for radial
  // symmetry a disc about the axis; filled at p_alpha / 2, outlined at p_alpha.
  void drawGuides(float p_alpha) const;
  // Where a triangle (corners of four floats) crosses the plane through p_point with normal
  // p_normal: false when it does not; a corner on the plane with the opposite edge crossing
  // gives the longest of the three pairs.
  static bool intersectTrianglePlane(const float* p_a, const float* p_b, const float* p_c, const float* p_point,
                                     const float* p_normal, float* r_from, float* r_to);

  void validate() {
    if (radialCount < 1) radialCount = 1;
    if (radialCount > 16) radialCount = 16;
  }
};

}  // namespace orvo
