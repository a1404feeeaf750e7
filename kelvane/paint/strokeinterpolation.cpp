// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/strokeinterpolation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "paint/surfacemath.h"

namespace orvo {

using namespace surf;

namespace {

// Blends two stroke points into one between them. interpolateStrokePoint runs pen dynamics,
// positions and texture coordinates through linear blends, the frame's axes through
// slerpFrameRotation and surface directions through slerpVector. The frame path reads both
// matrices into quaternions, normalizes and slerps them, and writes the axes back in the same
// layout. No state is kept between calls.
struct Quaternion {
  double w = 1, x = 0, y = 0, z = 0;
};

// Element (r, c) of the rotation: frames keep their axes in rows, which the matrix layout
// stores as the columns of a column-vector rotation.
double at(const matrix& m, int r, int c) { return m.m[4 * c + r]; }

// The branch is picked by the trace or the largest diagonal element, which keeps the divisor s
// away from zero. A half turn about x has the diagonal (1, -1, -1) and trace -1, so the x branch
// runs: s = 2 * sqrt(4) = 4, x = 1 and w = 0.
Quaternion toQuaternion(const matrix& m) {
  Quaternion q;
  const double trace = at(m, 0, 0) + at(m, 1, 1) + at(m, 2, 2);
  if (trace > 0.00001) {
    const double s = 0.5 / std::sqrt(trace + 1.0);
    q.w = 0.5 * std::sqrt(trace + 1.0);
    q.x = (at(m, 2, 1) - at(m, 1, 2)) * s;
    q.y = (at(m, 0, 2) - at(m, 2, 0)) * s;
    q.z = (at(m, 1, 0) - at(m, 0, 1)) * s;
  } else if (at(m, 0, 0) > at(m, 1, 1) && at(m, 0, 0) > at(m, 2, 2)) {
    const double s = 2.0 * std::sqrt(std::max(0.0, 1.0 + at(m, 0, 0) - at(m, 1, 1) - at(m, 2, 2)));
    q.w = (at(m, 2, 1) - at(m, 1, 2)) / s;
    q.x = 0.25 * s;
    q.y = (at(m, 0, 1) + at(m, 1, 0)) / s;
    q.z = (at(m, 0, 2) + at(m, 2, 0)) / s;
  } else if (at(m, 1, 1) > at(m, 2, 2)) {
    const double s = 2.0 * std::sqrt(std::max(0.0, 1.0 + at(m, 1, 1) - at(m, 0, 0) - at(m, 2, 2)));
    q.w = (at(m, 0, 2) - at(m, 2, 0)) / s;
    q.x = (at(m, 0, 1) + at(m, 1, 0)) / s;
    q.y = 0.25 * s;
    q.z = (at(m, 1, 2) + at(m, 2, 1)) / s;
  } else {
    const double s = 2.0 * std::sqrt(std::max(0.0, 1.0 + at(m, 2, 2) - at(m, 0, 0) - at(m, 1, 1)));
    q.w = (at(m, 1, 0) - at(m, 0, 1)) / s;
    q.x = (at(m, 0, 2) + at(m, 2, 0)) / s;
    q.y = (at(m, 1, 2) + at(m, 2, 1)) / s;
    q.z = 0.25 * s;
  }
  return q;
}

Quaternion normalizedQuaternion(const Quaternion& q) {
  const double l = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  // The negated test also catches NaN. Too short or non-finite input becomes the identity
  // rotation.
  if (!(l > 0.001) || !std::isfinite(l)) return Quaternion();
  return {q.w / l, q.x / l, q.y / l, q.z / l};
}

Quaternion slerpQuaternion(const Quaternion& a, Quaternion b, float p_t) {
  const double t = std::clamp(double(p_t), 0.0, 1.0);
  double d = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
  // q and -q are the same rotation, so flipping b when the dot product is negative makes the blend
  // take the shorter way round.
  if (d < 0) {
    b = {-b.w, -b.x, -b.y, -b.z};
    d = -d;
  }
  double wa = 1.0 - t, wb = t;
  // For nearly equal rotations sin(angle) goes to zero and the division would blow up, so the
  // linear weights stay; the final normalization restores unit length. With d = 0 and t = 0.5 both
  // weights are sin 45 / sin 90, about 0.707.
  if (1.0 - d >= 0.001) {
    const double angle = std::acos(std::min(d, 1.0));
    wa = std::sin((1.0 - t) * angle) / std::sin(angle);
    wb = std::sin(t * angle) / std::sin(angle);
  }
  return normalizedQuaternion({wa * a.w + wb * b.w, wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z});
}

void fromQuaternion(const Quaternion& q, matrix& r_m) {
  const double w = q.w, x = q.x, y = q.y, z = q.z;
  const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                          {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                          {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
  for (int c = 0; c < 3; ++c) {
    for (int rr = 0; rr < 3; ++rr) r_m.m[4 * c + rr] = float(r[rr][c]);
    r_m.m[4 * c + 3] = 0.0f;
  }
}

Vector4 lerp4(const Vector4& a, const Vector4& b, float t) {
  const float s = 1.0f - t;
  return {s * a.x + t * b.x, s * a.y + t * b.y, s * a.z + t * b.z, s * a.w + t * b.w};
}

}  // namespace

void slerpFrameRotation(const matrix& p_a, const matrix& p_b, float p_t, matrix& r_out) {
  fromQuaternion(slerpQuaternion(normalizedQuaternion(toQuaternion(p_a)), normalizedQuaternion(toQuaternion(p_b)), p_t),
                 r_out);
}

Vector4 slerpVector(const Vector4& p_a, const Vector4& p_b, float p_t) {
  const Vector4 axis = cross(p_a, p_b);
  // The cross product's length is |a||b| sin(angle), so short vectors land here as well as
  // parallel ones. For unit vectors the limit is about 0.57 degrees.
  if (!(length(axis) >= 0.01f)) return lerp4(p_a, p_b, p_t);
  const float angle = std::acos(std::clamp(dot(normalized(p_a), normalized(p_b)), -1.0f, 1.0f));
  const Vector4 k = normalized(axis);
  const float phi = angle * p_t, c = std::cos(phi), s = std::sin(phi);
  // Rodrigues: a cos + (k x a) sin + k (k . a)(1 - cos).
  Vector4 r = add(add(mul(p_a, c), mul(cross(k, p_a), s)), mul(k, dot(k, p_a) * (1.0f - c)));
  // The rotation alone keeps p_a's length. Lengths 1 and 3 at p_t 0.5 are rescaled to 2.
  const float wanted = (1.0f - p_t) * length(p_a) + p_t * length(p_b);
  const float have = length(r);
  if (have > 0.0f) r = mul(r, wanted / have);
  // Set after the rescale, so the length factor plays no part in w.
  r.w = c * p_a.w;
  if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.z) || !std::isfinite(r.w))
    return lerp4(p_a, p_b, p_t);
  return r;
}

StrokePoint interpolateStrokePoint(const StrokePoint& p_first, const StrokePoint& p_last, float p_t) {
  StrokePoint out = p_last;
  const float s = 1.0f - p_t;
  out.pressure = s * p_first.pressure + p_t * p_last.pressure;
  out.tilt = s * p_first.tilt + p_t * p_last.tilt;
  out.fade = s * p_first.fade + p_t * p_last.fade;
  const matrix* rows = &p_first.frame;
  if (std::fabs(p_t - 1.0f) < 0.001f && !(std::fabs(p_t) < 0.001f)) rows = &p_last.frame;
  // At either end, or when the frames are identical, the three axis rows (48 bytes) are copied
  // exactly, avoiding the rounding of a trip through quaternions.
  if (std::fabs(p_t) < 0.001f || std::fabs(p_t - 1.0f) < 0.001f || std::memcmp(&p_first.frame, &p_last.frame, 64) == 0) {
    std::memcpy(out.frame.m, rows->m, 48);
  } else {
    slerpFrameRotation(p_first.frame, p_last.frame, p_t, out.frame);
  }
  // Elements 12 to 14 are the position; element 15 keeps p_last's value from the initial copy.
  for (int k = 12; k < 15; ++k) out.frame.m[k] = s * p_first.frame.m[k] + p_t * p_last.frame.m[k];
  out.uv = lerp4(p_first.uv, p_last.uv, p_t);
  out.position = lerp4(p_first.position, p_last.position, p_t);
  out.normal = slerpVector(p_first.normal, p_last.normal, p_t);
  out.tangent = slerpVector(p_first.tangent, p_last.tangent, p_t);
  out.bitangent = slerpVector(p_first.bitangent, p_last.bitangent, p_t);
  out.faceNormal = slerpVector(p_first.faceNormal, p_last.faceNormal, p_t);
  out.hitRay = slerpVector(p_first.hitRay, p_last.hitRay, p_t);
  out.refNormal = slerpVector(p_first.refNormal, p_last.refNormal, p_t);
  out.triangle = p_first.triangle != p_last.triangle ? -1 : p_last.triangle;
  out.subMesh = p_last.subMesh;
  return out;
}

}  // namespace orvo
