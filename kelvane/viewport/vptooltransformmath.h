// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Small vector and frame helpers shared by the transform tool's files: 3-vector arithmetic,
// the rows of a frame matrix and ray-plane intersection.
#pragma once

#include <cmath>

#include "core/matrix.h"
#include "core/vector.h"

namespace orvo::xfmath {

inline Vector3 operator+(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 operator-(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 operator*(const Vector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 cross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(const Vector3& a) { return std::sqrt(dot(a, a)); }
inline Vector3 normalized(Vector3 a) {
  normalize3(a);
  return a;
}
// Row i of a frame: 0-2 the axes, 3 the origin.
inline Vector3 row(const matrix& m, int i) { return {m.m[4 * i], m.m[4 * i + 1], m.m[4 * i + 2]}; }
inline void setRow(matrix& m, int i, const Vector3& v) {
  m.m[4 * i] = v.x;
  m.m[4 * i + 1] = v.y;
  m.m[4 * i + 2] = v.z;
}
inline matrix translation(const Vector3& t) {
  matrix m = matrix::identity();
  setRow(m, 3, t);
  return m;
}
// Ray (o, d) against the plane through q with normal n; false when parallel (|d . n| <= 1e-6)
// or when the hit lies behind o.
inline bool rayPlane(const Vector3& o, const Vector3& d, const Vector3& q, const Vector3& n, Vector3& r_hit) {
  const float dn = dot(d, n);
  if (std::fabs(dn) <= 1e-6f) return false;
  const float t = dot(q - o, n) / dn;
  if (t < 0.0f) return false;
  r_hit = o + d * t;
  return true;
}
inline bool finite(const matrix& m) {
  for (float v : m.m)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace orvo::xfmath
