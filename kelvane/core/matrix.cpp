#include "core/matrix.h"

#include <cfloat>
#include <cmath>

namespace orvo {

namespace {

bool allFinite(const matrix& p_m) {
  for (float v : p_m.m) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// True when a double result can be stored as a finite float.
bool fitsFloat(double p_value) { return std::fabs(p_value) <= static_cast<double>(FLT_MAX); }

}  // namespace

void setRotationAboutAxis(matrix& r_m, float p_degrees, int p_axis) {
  if (p_axis < 0 || p_axis > 2) return;
  float radians = p_degrees * kDegreesToRadians;
  float c = std::cos(radians);
  float s = std::sin(radians);
  float* m = r_m.m;
  switch (p_axis) {
    case 0:  // Y turns towards Z
      m[0] = 1, m[1] = 0, m[2] = 0;
      m[4] = 0, m[5] = c, m[6] = s;
      m[8] = 0, m[9] = -s, m[10] = c;
      break;
    case 1:  // Z turns towards X
      m[0] = c, m[1] = 0, m[2] = -s;
      m[4] = 0, m[5] = 1, m[6] = 0;
      m[8] = s, m[9] = 0, m[10] = c;
      break;
    default:  // X turns towards Y
      m[0] = c, m[1] = s, m[2] = 0;
      m[4] = -s, m[5] = c, m[6] = 0;
      m[8] = 0, m[9] = 0, m[10] = 1;
      break;
  }
}

void rotateMatrixAboutAxis(matrix& r_m, float p_degrees, int p_axis) {
  if (p_axis < 0 || p_axis > 2) return;
  matrix rotation = matrix::identity();
  setRotationAboutAxis(rotation, p_degrees, p_axis);
  r_m = multiplyMatrix(r_m, rotation);
}

void rotateMatrix(matrix& r_m, float p_degrees, const Vector3& p_axis) {
  Vector4 axis;
  normalizeXYZ({p_axis.x, p_axis.y, p_axis.z, 0.0f}, axis);
  // A zero axis would turn the formula below into a scale by the cosine.
  if (axis.x == 0.0f && axis.y == 0.0f && axis.z == 0.0f) return;
  float radians = p_degrees * kDegreesToRadians;
  float c = std::cos(radians);
  float s = std::sin(radians);
  float t = 1.0f - c;
  float x = axis.x, y = axis.y, z = axis.z;
  matrix rotation = {{x * x * t + c, y * x * t + z * s, z * x * t - y * s, 0,  //
                      x * y * t - z * s, y * y * t + c, z * y * t + x * s, 0,  //
                      x * z * t + y * s, y * z * t - x * s, z * z * t + c, 0,  //
                      0, 0, 0, 1}};
  r_m = multiplyMatrix(r_m, rotation);
}

Vector3 matrixToEuler(const matrix& p_m) {
  const float* m = p_m.m;
  if (std::fabs(m[9]) < 1.0f) {
    return {std::asin(-m[9]), std::atan2(m[8], m[10]), std::atan2(m[1], m[5])};
  }
  // Gimbal lock: X turned a quarter turn puts Z onto Y, so only y -+ z is known; z takes 0.
  if (m[9] < 0.0f) return {kHalfPi, std::atan2(m[4], m[0]), 0.0f};
  return {-kHalfPi, std::atan2(-m[4], m[0]), 0.0f};
}

void orthonormalizeMatrix(matrix& r_m) {
  float* x = r_m.m;
  float* y = r_m.m + 4;
  float* z = r_m.m + 8;
  auto dot = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  normalize3(y);
  float xy = dot(x, y);
  for (int i = 0; i < 3; ++i) x[i] -= xy * y[i];
  normalize3(x);
  float zx = dot(z, x);
  float zy = dot(z, y);
  for (int i = 0; i < 3; ++i) z[i] -= zx * x[i] + zy * y[i];
  normalize3(z);
}

void orthonormalizeFrame(matrix& r_m) {
  auto dot = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  float* axes[3] = {r_m.m, r_m.m + 4, r_m.m + 8};
  bool usable[3];
  int count = 0;
  for (int i = 0; i < 3; ++i) {
    const float* a = axes[i];
    usable[i] = std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]) && dot(a, a) > 1e-24f;
    count += usable[i] ? 1 : 0;
  }
  if (count == 3) {
    orthonormalizeMatrix(r_m);
    return;
  }
  static const float kWorld[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  auto setCross = [](const float* a, const float* b, float* r) {
    r[0] = a[1] * b[2] - a[2] * b[1];
    r[1] = a[2] * b[0] - a[0] * b[2];
    r[2] = a[0] * b[1] - a[1] * b[0];
  };
  // b loses its part along the unit a; false when nothing is left.
  auto squareTo = [&dot](const float* a, float* b) {
    const float along = dot(a, b);
    for (int c = 0; c < 3; ++c) b[c] -= along * a[c];
    if (dot(b, b) < 1e-12f) return false;
    normalize3(b);
    return true;
  };
  if (count == 0) {
    for (int i = 0; i < 3; ++i)
      for (int c = 0; c < 3; ++c) axes[i][c] = kWorld[i][c];
    return;
  }
  if (count == 1) {
    const int i = usable[0] ? 0 : usable[1] ? 1 : 2;
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    normalize3(axes[i]);
    // The next axis in turn: its world axis made square to the kept one, or the one after it
    // when the two are parallel.
    for (int c = 0; c < 3; ++c) axes[j][c] = kWorld[j][c];
    if (!squareTo(axes[i], axes[j])) {
      for (int c = 0; c < 3; ++c) axes[j][c] = kWorld[k][c];
      squareTo(axes[i], axes[j]);
    }
    setCross(axes[i], axes[j], axes[k]);
    return;
  }
  // Two rows left: the first in turn after the missing one is normalised, the second made square
  // to it, and the missing one is their cross product.
  const int k = !usable[0] ? 0 : !usable[1] ? 1 : 2;
  const int i = (k + 1) % 3, j = (k + 2) % 3;
  normalize3(axes[i]);
  if (!squareTo(axes[i], axes[j])) {
    for (int c = 0; c < 3; ++c) axes[j][c] = kWorld[j][c];
    if (!squareTo(axes[i], axes[j])) {
      for (int c = 0; c < 3; ++c) axes[j][c] = kWorld[k][c];
      squareTo(axes[i], axes[j]);
    }
  }
  setCross(axes[i], axes[j], axes[k]);
}

bool invertMatrix(matrix& r_m) {
  if (!allFinite(r_m)) return false;
  double m[16];
  for (int i = 0; i < 16; ++i) m[i] = r_m.m[i];

  // Adjugate by cofactors. The formulas are symmetric in storage order: the inverse of the
  // transpose is the transpose of the inverse.
  double inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];

  double determinant = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (determinant == 0.0) return false;
  double k = 1.0 / determinant;
  for (double& v : inv) {
    v *= k;
    // A nearly singular matrix can have an inverse beyond float range; storing it would give
    // infinities while claiming success.
    if (!fitsFloat(v)) return false;
  }
  for (int i = 0; i < 16; ++i) r_m.m[i] = static_cast<float>(inv[i]);
  return true;
}

bool invertAffineMatrix(matrix& r_m) {
  // Only the upper three rows take part; the last row is replaced.
  for (int i = 0; i < 16; ++i) {
    if (i % 4 != 3 && !std::isfinite(r_m.m[i])) return false;
  }
  // a[r][c] is row r, column c of the 3x3 part.
  auto a = [&](int r, int c) { return static_cast<double>(r_m.m[4 * c + r]); };
  double c00 = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
  double c01 = a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2);
  double c02 = a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0);
  double determinant = a(0, 0) * c00 + a(0, 1) * c01 + a(0, 2) * c02;
  if (determinant == 0.0) return false;
  double k = 1.0 / determinant;
  // inverse[r][c] = cofactor[c][r] / determinant
  double inv[3][3] = {
      {c00 * k, (a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2)) * k, (a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1)) * k},
      {c01 * k, (a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0)) * k, (a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2)) * k},
      {c02 * k, (a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1)) * k, (a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)) * k},
  };
  double t[3] = {r_m.m[12], r_m.m[13], r_m.m[14]};
  double translation[3];
  for (int r = 0; r < 3; ++r) {
    translation[r] = -(inv[r][0] * t[0] + inv[r][1] * t[1] + inv[r][2] * t[2]);
    if (!fitsFloat(translation[r])) return false;
    for (int c = 0; c < 3; ++c) {
      if (!fitsFloat(inv[r][c])) return false;
    }
  }
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) r_m.m[4 * c + r] = static_cast<float>(inv[r][c]);
    r_m.m[12 + r] = static_cast<float>(translation[r]);
  }
  r_m.m[3] = r_m.m[7] = r_m.m[11] = 0.0f;
  r_m.m[15] = 1.0f;
  return true;
}

}  // namespace orvo
