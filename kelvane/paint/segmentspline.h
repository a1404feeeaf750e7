// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// SegmentSpline: the centripetal Catmull-Rom curve of one stroke segment (P1 to P2 with P0 and
// P3 as neighbours) with its knots computed once, shared by the stroke walker and the dab
// placement. A segment whose knots coincide (repeated points) is unusable and evaluates as the
// straight line P1 to P2. catmullRomCentripetal evaluates the same curve directly; it gives NaN
// where the knots coincide, which callers drop.
#pragma once

#include "core/vector.h"

namespace orvo {

Vector4 catmullRomCentripetal(const Vector4& p_p0, const Vector4& p_p1, const Vector4& p_p2, const Vector4& p_p3,
                              float p_t);

class SegmentSpline {
 public:
  void setup(const Vector4& p_p0, const Vector4& p_p1, const Vector4& p_p2, const Vector4& p_p3);
  Vector4 evaluate(float p_t) const;
  bool usable() const { return m_usable; }

 private:
  Vector4 m_p[4] = {};
  float m_t[4] = {0, 0, 0, 0};
  float m_inverse[5] = {0, 0, 0, 0, 0};  // 1 / (t1 - t0), (t2 - t1), (t3 - t2), (t2 - t0), (t3 - t1)
  bool m_usable = false;
};

}  // namespace orvo
