/*
 * Lengths and normalisation of float vectors; the Vector3 and Vector4 forms go through an array,
 * so that the zero-length rule sits in one place, the pointer form.
 */
#include "core/vector.h"

#include <cmath>

namespace orvo {

float Vector3::length() const { return std::sqrt(x * x + y * y + z * z); }

void Vector3::setLength(float p_length) {
  float current = length();
  // Written as a negated test so that a NaN length returns here too.
  if (!(current > 0.0f)) return;
  float k = p_length / current;
  x *= k;
  y *= k;
  z *= k;
}

float normalize3(float* r_xyz) {
  float length = std::sqrt(r_xyz[0] * r_xyz[0] + r_xyz[1] * r_xyz[1] + r_xyz[2] * r_xyz[2]);
  if (length == 0.0f) return 1.0f;
  r_xyz[0] /= length;
  r_xyz[1] /= length;
  r_xyz[2] /= length;
  return 1.0f / length;
}

float normalize3(Vector3& r_vector) {
  float xyz[3] = {r_vector.x, r_vector.y, r_vector.z};
  float inverse = normalize3(xyz);
  r_vector = {xyz[0], xyz[1], xyz[2]};
  return inverse;
}

void normalizeXYZ(const Vector4& p_in, Vector4& r_out) {
  float xyz[3] = {p_in.x, p_in.y, p_in.z};
  normalize3(xyz);
  r_out = {xyz[0], xyz[1], xyz[2], p_in.w};
}

}  // namespace orvo
