// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The centripetal Catmull-Rom point of stroke curves: knots spaced by the square root of the
// distance between consecutive control points (x, y, z), evaluated with the Barry-Goldman
// pyramid at a fraction of the middle span P1-P2. Coinciding control points (a zero knot step)
// take the nearer point instead of dividing by zero.
#pragma once

#include <array>

namespace orvo {

std::array<float, 4> centripetalCatmullRomPoint(const std::array<float, 4>& p_p0, const std::array<float, 4>& p_p1,
                                                const std::array<float, 4>& p_p2, const std::array<float, 4>& p_p3,
                                                float p_fraction);

}  // namespace orvo
