// Frustum: the six clip planes of a view-projection matrix and the eight corners where they
// meet, as the shadow renderer fits its cascades and cube faces to the camera.
//
// Planes are (a, b, c, d) with a x + b y + c z + d >= 0 inside, normalised so that (a, b, c)
// has length 1, in the order left, right, bottom, top, near, far (clip depth 0 to 1).
#pragma once

#include "core/matrix.h"

namespace orvo {

enum FrustumPlane : int { FRUSTUM_LEFT, FRUSTUM_RIGHT, FRUSTUM_BOTTOM, FRUSTUM_TOP, FRUSTUM_NEAR, FRUSTUM_FAR };

struct Frustum {
  // All planes zero; with a matrix, its planes (extract).
  explicit Frustum(const matrix* p_m = nullptr);

  // With column j = (m[j], m[4+j], m[8+j], m[12+j]) of the 16 floats: left = c3 + c0, right =
  // c3 - c0, bottom = c3 + c1, top = c3 - c1, near = c2, far = c3 - c2, each divided by the
  // length of its normal (a plane whose normal has no length is kept as it is).
  void extract(const matrix& p_m);
  // The corners (x, y, z, 1) near-bottom-left, near-bottom-right, near-top-right, near-top-left,
  // then the same on the far plane; false as soon as three planes do not meet in one point.
  bool corners(float (&r_points)[8][4]) const;

  float planes[6][4] = {};
};

}  // namespace orvo
