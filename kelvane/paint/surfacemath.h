// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Small three-component helpers over four-float vectors, shared by the surface tracer, the
// sticker solver, the surface samples and the dab placement. Every operation reads x, y, z and,
// unless it says otherwise, writes w = 0. Normalising a zero (or non-finite) vector leaves it as
// it is, so a degenerate triangle gives a zero normal rather than NaN.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "core/matrix.h"
#include "core/vector.h"

namespace orvo::surf {

inline Vector4 v4(float p_x, float p_y, float p_z, float p_w = 0.0f) { return {p_x, p_y, p_z, p_w}; }
inline Vector4 add(const Vector4& a, const Vector4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, 0.0f}; }
inline Vector4 sub(const Vector4& a, const Vector4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }
inline Vector4 mul(const Vector4& a, float s) { return {a.x * s, a.y * s, a.z * s, 0.0f}; }
inline float dot(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector4 cross(const Vector4& a, const Vector4& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
inline float length(const Vector4& a) { return std::sqrt(dot(a, a)); }
inline Vector4 normalized(const Vector4& a) {
  const float l = length(a);
  return (l > 0.0f && std::isfinite(l)) ? Vector4{a.x / l, a.y / l, a.z / l, 0.0f} : Vector4{a.x, a.y, a.z, 0.0f};
}
inline bool finite3(const Vector4& a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }
inline Vector4 fromFloats(const float* p) { return {p[0], p[1], p[2], 0.0f}; }
// The unit normal (p1 - p0) x (p2 - p1); zero for a triangle of no area.
inline Vector4 triangleNormal(const Vector4& p0, const Vector4& p1, const Vector4& p2) {
  return normalized(cross(sub(p1, p0), sub(p2, p1)));
}
// The matrix with rows and columns swapped: of an inverse model matrix, the normal matrix.
inline matrix transposedMatrix(const matrix& m) {
  matrix t;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t.m[4 * c + r] = m.m[4 * r + c];
  return t;
}

// A point (w = 1) through a frame stored as rows x, y, z, position (the matrix layout).
inline Vector4 transformPoint4(const matrix& m, const Vector4& p) {
  return {m.m[0] * p.x + m.m[4] * p.y + m.m[8] * p.z + m.m[12], m.m[1] * p.x + m.m[5] * p.y + m.m[9] * p.z + m.m[13],
          m.m[2] * p.x + m.m[6] * p.y + m.m[10] * p.z + m.m[14], 1.0f};
}
inline Vector4 transformDirection4(const matrix& m, const Vector4& d) {
  return {m.m[0] * d.x + m.m[4] * d.y + m.m[8] * d.z, m.m[1] * d.x + m.m[5] * d.y + m.m[9] * d.z,
          m.m[2] * d.x + m.m[6] * d.y + m.m[10] * d.z, 0.0f};
}
inline Vector4 row(const matrix& m, int r) { return {m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2], m.m[4 * r + 3]}; }
inline void setRow(matrix& m, int r, const Vector4& v) {
  m.m[4 * r] = v.x;
  m.m[4 * r + 1] = v.y;
  m.m[4 * r + 2] = v.z;
  m.m[4 * r + 3] = v.w;
}

// A 64-bit hash of a cell of a spatial grid (FNV-style over the three indices, with a shift that
// spreads the high bits), for the tracer's and the sticker solver's corner grids.
inline uint64_t spatialCellHash(int64_t p_x, int64_t p_y, int64_t p_z) {
  uint64_t h = 1469598103934665603ull;
  for (int64_t c : {p_x, p_y, p_z}) {
    h ^= uint64_t(c);
    h *= 1099511628211ull;
    h ^= h >> 29;
  }
  return h;
}

}  // namespace orvo::surf
