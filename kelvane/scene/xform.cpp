#include "scene/xform.h"

#include <cmath>
#include <cstring>

#include "core/angle.h"
#include "core/log.h"
#include "scene/finitefields.h"

namespace orvo {

namespace {

// 3x3 products in row-vector form: element [3r + c].
void multiply3(const float* p_a, const float* p_b, float* r_out) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      r_out[3 * r + c] = p_a[3 * r] * p_b[c] + p_a[3 * r + 1] * p_b[3 + c] + p_a[3 * r + 2] * p_b[6 + c];
}

void rotation3(const float p_degrees[3], float* r_out) {
  const float ax = p_degrees[0] * kDegreesToRadians, ay = p_degrees[1] * kDegreesToRadians,
              az = p_degrees[2] * kDegreesToRadians;
  const float cx = std::cos(ax), sx = std::sin(ax), cy = std::cos(ay), sy = std::sin(ay), cz = std::cos(az),
              sz = std::sin(az);
  const float rx[9] = {1, 0, 0, 0, cx, sx, 0, -sx, cx};
  const float ry[9] = {cy, 0, -sy, 0, 1, 0, sy, 0, cy};
  const float rz[9] = {cz, sz, 0, -sz, cz, 0, 0, 0, 1};
  float zx[9];
  multiply3(rz, rx, zx);
  multiply3(zx, ry, r_out);
}

// An Euler angle in radians as the decomposition stores it: [0, 360) degrees, no -0.
float eulerDegrees(float p_radians) {
  float a = p_radians;
  if (a < 0.0f) a += 6.2831855f;
  if (a == 0.0f) a = 0.0f;
  a *= 57.295776f;
  if (a == 360.0f) a = 0.0f;
  return a;
}

bool allFinite(const float* p_values, int p_count) {
  for (int i = 0; i < p_count; ++i)
    if (!std::isfinite(p_values[i])) return false;
  return true;
}

}  // namespace

matrix eulerRotationMatrix(const float p_degrees[3]) {
  float r[9];
  rotation3(p_degrees, r);
  matrix m = matrix::identity();
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 3; ++c) m.m[4 * row + c] = r[3 * row + c];
  return m;
}

Vector3 transformPoint(const matrix& p_m, const Vector3& p_point) {
  const float* m = p_m.m;
  return {p_point.x * m[0] + p_point.y * m[4] + p_point.z * m[8] + m[12],
          p_point.x * m[1] + p_point.y * m[5] + p_point.z * m[9] + m[13],
          p_point.x * m[2] + p_point.y * m[6] + p_point.z * m[10] + m[14]};
}

Vector3 transformDirection(const matrix& p_m, const Vector3& p_direction) {
  const float* m = p_m.m;
  return {p_direction.x * m[0] + p_direction.y * m[4] + p_direction.z * m[8],
          p_direction.x * m[1] + p_direction.y * m[5] + p_direction.z * m[9],
          p_direction.x * m[2] + p_direction.y * m[6] + p_direction.z * m[10]};
}

Vector3 transformNormal(const matrix& p_m, const Vector3& p_normal) {
  // The cofactors of the upper 3x3 are its inverse transpose times the determinant; the sign of
  // the determinant keeps a mirrored matrix's normals on the side they were.
  const float* a0 = p_m.m;
  const float* a1 = p_m.m + 4;
  const float* a2 = p_m.m + 8;
  const auto cross = [](const float* p_a, const float* p_b) {
    return Vector3{p_a[1] * p_b[2] - p_a[2] * p_b[1], p_a[2] * p_b[0] - p_a[0] * p_b[2],
                   p_a[0] * p_b[1] - p_a[1] * p_b[0]};
  };
  const Vector3 c0 = cross(a1, a2), c1 = cross(a2, a0), c2 = cross(a0, a1);
  const float determinant = a0[0] * c0.x + a0[1] * c0.y + a0[2] * c0.z;
  const float sign = determinant < 0.0f ? -1.0f : 1.0f;
  return {sign * (p_normal.x * c0.x + p_normal.y * c1.x + p_normal.z * c2.x),
          sign * (p_normal.x * c0.y + p_normal.y * c1.y + p_normal.z * c2.y),
          sign * (p_normal.x * c0.z + p_normal.y * c1.z + p_normal.z * c2.z)};
}

XForm::XForm() { storeBuiltFrom(); }

void XForm::storeBuiltFrom() {
  std::memcpy(m_builtFrom, translation, 12);
  std::memcpy(m_builtFrom + 3, rotation, 12);
  std::memcpy(m_builtFrom + 6, scale, 12);
  std::memcpy(m_builtFrom + 9, pivot, 12);
}

bool XForm::valuesMoved() const {
  return std::memcmp(m_builtFrom, translation, 12) != 0 || std::memcmp(m_builtFrom + 3, rotation, 12) != 0 ||
         std::memcmp(m_builtFrom + 6, scale, 12) != 0 || std::memcmp(m_builtFrom + 9, pivot, 12) != 0;
}

const matrix& XForm::getMatrix() {
  if (valuesMoved()) {
    updateMatrix();
    storeBuiltFrom();
  }
  return m_matrix;
}

void XForm::updateMatrix() {
  float r[9];
  rotation3(rotation, r);
  matrix m = matrix::identity();
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 3; ++c) m.m[4 * row + c] = r[3 * row + c] * scale[row];
  m.m[12] = translation[0];
  m.m[13] = translation[1];
  m.m[14] = translation[2];
  m.m[15] = 1.0f;
  // The pivot lands on the translation: row 3 -= pivot through the scaled rotation rows.
  for (int c = 0; c < 4; ++c) m.m[12 + c] += -pivot[0] * m.m[c] - pivot[1] * m.m[4 + c] - pivot[2] * m.m[8 + c];
  m_matrix = m;
}

void XForm::setFromMatrix(const matrix& p_m) {
  const float previous[3] = {rotation[0], rotation[1], rotation[2]};
  const Vector3 t = transformPoint(p_m, {pivot[0], pivot[1], pivot[2]});
  translation[0] = t.x;
  translation[1] = t.y;
  translation[2] = t.z;

  // A mirroring matrix has no rotation of its own: the rows whose scale was negative before
  // (or all three, when their number is even) are turned around first, so the rotation found
  // is a true one and those axes get their negative scale back below.
  matrix ortho = p_m;
  const float* m = p_m.m;
  const float determinant = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                            m[2] * (m[4] * m[9] - m[5] * m[8]);
  if (determinant < 0.0f) {
    bool flip[3] = {scale[0] < 0.0f, scale[1] < 0.0f, scale[2] < 0.0f};
    if ((flip[0] + flip[1] + flip[2]) % 2 == 0) flip[0] = flip[1] = flip[2] = true;
    for (int row = 0; row < 3; ++row)
      if (flip[row])
        for (int c = 0; c < 3; ++c) ortho.m[4 * row + c] = -ortho.m[4 * row + c];
  }
  // An axis collapsed by a scale of 0 is rebuilt from the others: its rotation stays the one
  // the other axes show (a flattened object that is moved keeps its turn).
  orthonormalizeFrame(ortho);
  const Vector3 euler = matrixToEuler(ortho);
  const float a[3] = {eulerDegrees(euler.x), eulerDegrees(euler.y), eulerDegrees(euler.z)};
  // Two Euler triples give one rotation; take the one nearer the previous angles.
  const double candidateA[3] = {a[0], a[1], a[2]};
  const double candidateB[3] = {180.0 - a[0], a[1] - 180.0, a[2] - 180.0};
  const double reference[3] = {previous[0], previous[1], previous[2]};
  double chosen[3];
  nearerEulerTriple(candidateA, candidateB, reference, chosen);
  for (int i = 0; i < 3; ++i) rotation[i] = float(chosen[i]);

  float r[9];
  rotation3(rotation, r);
  for (int i = 0; i < 3; ++i) {
    const float s = r[3 * i] * p_m.m[4 * i] + r[3 * i + 1] * p_m.m[4 * i + 1] + r[3 * i + 2] * p_m.m[4 * i + 2];
    if (std::fabs(scale[i] - s) > 2e-7f) scale[i] = s;
  }
  storeBuiltFrom();
}

void XForm::write(Serializer::WriteBlock& p_block) {
  p_block.addFloats("xform", getMatrix().m, 16);
  p_block.addFloats("xformT", translation, 3);
  p_block.addFloats("xformR", rotation, 3);
  p_block.addFloats("xformS", scale, 3);
  p_block.addFloats("xformP", pivot, 3);
}

void XForm::read(Serializer::ReadBlock& p_block) {
  matrix stored = m_matrix;
  // A wrong size is logged by the read; only a field of at least 64 bytes gives a matrix.
  const Serializer::FieldHeader* field = p_block.findField("xform");
  const bool haveMatrix = field && field->size >= 64;
  matrix read = stored;
  p_block.readBlockFloat("xform", read.m, 16);
  if (haveMatrix) stored = read;
  const bool haveT = p_block.readBlockFloat("xformT", translation, 3);
  const bool haveR = p_block.readBlockFloat("xformR", rotation, 3);
  const bool haveS = p_block.readBlockFloat("xformS", scale, 3);
  readFiniteFloats(p_block, "xformP", pivot, 3);
  // A value that is no finite number (an infinity too, not only NaN) would make the matrix of
  // the object and of everything below it NaN, and the scene's bounds with it.
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(translation[i])) translation[i] = 0.0f;
    if (!std::isfinite(rotation[i])) rotation[i] = 0.0f;
    if (!std::isfinite(scale[i])) scale[i] = 1.0f;
  }
  if (haveT && haveR && haveS) {
    storeBuiltFrom();
    updateMatrix();
    return;
  }
  // Older data stores only the matrix: keep it and derive the values from it. A matrix with
  // non-finite elements would poison every world matrix below the object.
  if (haveMatrix && !allFinite(stored.m, 16)) {
    logWarning("WARNING: XForm::read - stored matrix is not finite, identity used\n");
    stored = matrix::identity();
  }
  m_matrix = stored;
  setFromMatrix(stored);
}

}  // namespace orvo
