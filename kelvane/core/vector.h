// Small single-precision vectors: three floats (x, y, z) and four floats (x, y, z, w).
#pragma once

namespace orvo {

struct Vector3 {
  float x, y, z;

  float length() const;
  // Scales the vector to p_length when its length is above 0; a zero vector stays as it is.
  void setLength(float p_length);
};

struct Vector4 {
  float x, y, z, w;
};

// Divides x, y, z by the length and returns 1 / length. A zero vector is left as it is and
// 1 is returned.
float normalize3(Vector3& r_vector);
float normalize3(float* r_xyz);

// r_out's x, y, z are p_in's normalised (unscaled when the length is 0); its w is p_in's w.
// p_in and r_out may be the same vector.
void normalizeXYZ(const Vector4& p_in, Vector4& r_out);

}  // namespace orvo
