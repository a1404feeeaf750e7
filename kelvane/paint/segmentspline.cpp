// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/segmentspline.h"

#include <cmath>

#include "paint/surfacemath.h"

namespace orvo {

namespace {

// Evaluates the curve between the second and third of four control points, either in one call or
// through an object that stores the knots for repeated use. Both ways space the knots by the
// square root of the distance between neighbouring points and end in the same pyramid. The stored
// form needs setup before evaluate, and it answers coinciding knots with a straight line where the
// direct call answers NaN.
float knotStep(const Vector4& a, const Vector4& b) {
  const Vector4 d = surf::sub(b, a);
  return std::pow(surf::dot(d, d), 0.25f);
}

// The weights are knot differences and inverse is one over their sum, so the result is an affine
// mix. The w component is set to 0, whatever the inputs hold.
Vector4 blend(const Vector4& a, float wa, const Vector4& b, float wb, float inverse) {
  return {(wa * a.x + wb * b.x) * inverse, (wa * a.y + wb * b.y) * inverse, (wa * a.z + wb * b.z) * inverse, 0.0f};
}

// The Barry-Goldman pyramid at knot value u.
Vector4 pyramid(const Vector4 (&p)[4], const float (&t)[4], const float (&inv)[5], float u) {
  const Vector4 a1 = blend(p[0], t[1] - u, p[1], u - t[0], inv[0]);
  const Vector4 a2 = blend(p[1], t[2] - u, p[2], u - t[1], inv[1]);
  const Vector4 a3 = blend(p[2], t[3] - u, p[3], u - t[2], inv[2]);
  const Vector4 b1 = blend(a1, t[2] - u, a2, u - t[0], inv[3]);
  const Vector4 b2 = blend(a2, t[3] - u, a3, u - t[1], inv[4]);
  return blend(b1, t[2] - u, b2, u - t[1], inv[1]);
}

}  // namespace

Vector4 catmullRomCentripetal(const Vector4& p_p0, const Vector4& p_p1, const Vector4& p_p2, const Vector4& p_p3,
                              float p_t) {
  const Vector4 p[4] = {p_p0, p_p1, p_p2, p_p3};
  float t[4] = {0, 0, 0, 0};
  t[1] = t[0] + knotStep(p_p0, p_p1);
  t[2] = t[1] + knotStep(p_p1, p_p2);
  t[3] = t[2] + knotStep(p_p2, p_p3);
  const float inv[5] = {1.0f / (t[1] - t[0]), 1.0f / (t[2] - t[1]), 1.0f / (t[3] - t[2]), 1.0f / (t[2] - t[0]),
                        1.0f / (t[3] - t[1])};
  // Maps p_t 0..1 onto the middle knot interval, so 0 gives P1 and 1 gives P2. With x at 0, 1, 5,
  // 6 the knots are 0, 1, 3, 4; p_t 0.5 gives u = 2 and x = 3.
  const float u = t[1] + p_t * (t[2] - t[1]);
  // Coinciding knots make the pyramid divide by zero: the result is NaN for the caller to drop.
  if (!std::isfinite(inv[0]) || !std::isfinite(inv[1]) || !std::isfinite(inv[2]))
    return {NAN, NAN, NAN, 0.0f};
  return pyramid(p, t, inv, u);
}

void SegmentSpline::setup(const Vector4& p_p0, const Vector4& p_p1, const Vector4& p_p2, const Vector4& p_p3) {
  m_p[0] = p_p0;
  m_p[1] = p_p1;
  m_p[2] = p_p2;
  m_p[3] = p_p3;
  m_t[0] = 0.0f;
  m_t[1] = m_t[0] + knotStep(p_p0, p_p1);
  m_t[2] = m_t[1] + knotStep(p_p1, p_p2);
  m_t[3] = m_t[2] + knotStep(p_p2, p_p3);
  // Knots are running sums, so a NaN or infinite step also shows in the last one.
  m_usable = !(m_t[3] == m_t[2] || m_t[3] == m_t[1] || m_t[2] == m_t[1] || m_t[2] == 0.0f || m_t[1] == 0.0f) &&
             std::isfinite(m_t[3]);
  if (!m_usable) return;
  m_inverse[0] = 1.0f / (m_t[1] - m_t[0]);
  m_inverse[1] = 1.0f / (m_t[2] - m_t[1]);
  m_inverse[2] = 1.0f / (m_t[3] - m_t[2]);
  m_inverse[3] = 1.0f / (m_t[2] - m_t[0]);
  m_inverse[4] = 1.0f / (m_t[3] - m_t[1]);
}

Vector4 SegmentSpline::evaluate(float p_t) const {
  // This branch interpolates w as well, while the pyramid returns w as 0.
  if (!m_usable) {
    const float s = 1.0f - p_t;
    return {s * m_p[1].x + p_t * m_p[2].x, s * m_p[1].y + p_t * m_p[2].y, s * m_p[1].z + p_t * m_p[2].z,
            s * m_p[1].w + p_t * m_p[2].w};
  }
  return pyramid(m_p, m_t, m_inverse, m_t[1] + p_t * (m_t[2] - m_t[1]));
}

}  // namespace orvo
