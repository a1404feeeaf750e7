// orvo::matrix and the matrix operations shared by the scene model, viewports, tools and renderers.
//
// One convention everywhere:
//   - 16 floats, column-major: the element of row r and column c is element 4c + r.
//   - Columns 0, 1, 2 (elements 0-2, 4-6, 8-10) are the transformed X, Y and Z axes, column 3
//     (elements 12-14) is the translation; elements 3, 7, 11, 15 form the last row, which is
//     (0, 0, 0, 1) for affine transforms.
//   - Points and directions are column vectors multiplied on the right: p' = M p, so a product
//     A B applies B first.
//   - Rotations are right-handed and take degrees (converted with the float factor
//     kDegreesToRadians); Euler angles from matrixToEuler are radians, in the order
//     R_Y(y) R_X(x) R_Z(z) (Z applied first).
// Everything is single precision except the inverses, which compute in double precision.
// No function here allocates.
#pragma once

#include "core/angle.h"
#include "core/vector.h"

namespace orvo {

struct alignas(16) matrix {
  float m[16];

  float& operator[](int p_index) { return m[p_index]; }
  const float& operator[](int p_index) const { return m[p_index]; }

  static matrix identity() { return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }
};

// A B: element 4c + r of the result is the sum over k of A[4k + r] x B[4c + k].
inline matrix multiplyMatrix(const matrix& p_a, const matrix& p_b) {
  matrix out;
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      out.m[4 * c + r] = p_a.m[r] * p_b.m[4 * c] + p_a.m[4 + r] * p_b.m[4 * c + 1] +
                         p_a.m[8 + r] * p_b.m[4 * c + 2] + p_a.m[12 + r] * p_b.m[4 * c + 3];
    }
  }
  return out;
}

// M becomes M S: columns 0, 1, 2 (all four rows) scaled by s.x, s.y, s.z.
inline void scaleMatrix(matrix& r_m, const Vector3& p_scale) {
  for (int r = 0; r < 4; ++r) {
    r_m.m[r] *= p_scale.x;
    r_m.m[4 + r] *= p_scale.y;
    r_m.m[8 + r] *= p_scale.z;
  }
}

// M becomes M T: column 3 gains x column 0 + y column 1 + z column 2 (all four rows).
inline void translateMatrix(matrix& r_m, float p_x, float p_y, float p_z) {
  for (int r = 0; r < 4; ++r) r_m.m[12 + r] += p_x * r_m.m[r] + p_y * r_m.m[4 + r] + p_z * r_m.m[8 + r];
}

// Writes only the 3x3 part with the rotation by p_degrees about X (axis 0), Y (1) or Z (2);
// elements 3, 7, 11 and 12-15 are kept. Any other axis leaves M unchanged.
void setRotationAboutAxis(matrix& r_m, float p_degrees, int p_axis);

// M becomes M R, R the rotation by p_degrees about X (0), Y (1) or Z (2). Any other axis
// leaves M unchanged (R is then the identity).
void rotateMatrixAboutAxis(matrix& r_m, float p_degrees, int p_axis);

// M becomes M R, R the rotation by p_degrees about the given axis (normalised first). A zero
// axis names no rotation and leaves M unchanged.
void rotateMatrix(matrix& r_m, float p_degrees, const Vector3& p_axis);

// Euler angles (x, y, z) in radians with M's rotation equal to R_Y(y) R_X(x) R_Z(z). At
// gimbal lock (|M[9]| >= 1) z is 0 and x is +-pi/2. M's 3x3 part should be a rotation
// (see orthonormalizeMatrix).
Vector3 matrixToEuler(const matrix& p_m);

// Gram-Schmidt on the axis columns, Y first: Y is normalised, X loses its part along Y and is
// normalised, Z loses its parts along the new X and Y and is normalised. Elements 3, 7, 11
// and 12-15 are kept.
void orthonormalizeMatrix(matrix& r_m);

// orthonormalizeMatrix for a frame that a scale of 0 may have collapsed: a zero (or non-finite)
// axis row is rebuilt from the two others as their cross product in X, Y, Z order; with two or
// three such rows the missing ones come from the world axes, made square to the row that is
// left. A frame with three usable rows gets exactly orthonormalizeMatrix. Elements 3, 7, 11 and
// 12-15 are kept.
void orthonormalizeFrame(matrix& r_m);

// Full 4x4 inverse by cofactors in double precision, stored back as floats. Returns false and
// leaves M unchanged when the determinant is 0, or when the matrix holds a non-finite value or
// its inverse does not fit in floats.
bool invertMatrix(matrix& r_m);

// Inverse of an affine matrix: the 3x3 part inverted through its determinant in double
// precision, the translation replaced by minus the inverted 3x3 part applied to it, the last
// row set to (0, 0, 0, 1). Returns false and leaves M unchanged when the 3x3 determinant is 0,
// or when the matrix holds a non-finite value or its inverse does not fit in floats.
bool invertAffineMatrix(matrix& r_m);

}  // namespace orvo
