// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Interpolation of stroke points: the dynamics and positions linearly, frame rotations by
// quaternion slerp, surface vectors by rotation (slerpVector).
#pragma once

#include "core/matrix.h"
#include "core/vector.h"
#include "paint/strokepoint.h"

namespace orvo {

// A copy of p_last with everything interpolated from p_first at p_t; the triangle is -1 when
// the two differ.
StrokePoint interpolateStrokePoint(const StrokePoint& p_first, const StrokePoint& p_last, float p_t);
// p_a rotated towards p_b by p_t of the angle between them, its length blended; the plain
// linear blend for (anti)parallel vectors or when the rotation is not finite.
Vector4 slerpVector(const Vector4& p_a, const Vector4& p_b, float p_t);
// The rotation rows 0-2 of two frames blended by quaternion slerp (rows 3 untouched in r_out).
void slerpFrameRotation(const matrix& p_a, const matrix& p_b, float p_t, matrix& r_out);

}  // namespace orvo
