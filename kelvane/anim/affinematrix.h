// Double-precision affine matrices for imported animation and node transforms.
//
// AffineMatrixD has the memory image of orvo::matrix in doubles: 16 values, element 4c + r is
// row r of column c, the axes in elements 0-2, 4-6, 8-10 and the translation in 12-14.
// Points are column vectors (p' = M p), so a product A B applies B first; every formula below
// is written in that order.
//
// Euler angles are degrees, X applied first, then Y, then Z: R = Rz Ry Rx. Decomposition is
// the exact inverse of composition, the ±90 degree Y branch included.
//
// No state, no allocation; all functions are safe on any input (a singular matrix inverts to
// the identity and reports false).
#pragma once

#include <cstdint>

namespace orvo {

struct AffineMatrixD {
  double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  static AffineMatrixD translation(const double* p_t);
  static AffineMatrixD rotation(const double* p_degrees);
  static AffineMatrixD scaling(const double* p_s);

  void getT(double* r_t) const;
  // Euler degrees of the rotation part (axes normalised first).
  void getR(double* r_degrees) const;
  // Lengths of the three axes.
  void getS(double* r_s) const;
  double determinant3() const;
  // The inverse; false (identity) when the matrix is singular.
  bool inverse(AffineMatrixD& r_inverse) const;
  AffineMatrixD inverse() const;
  // p' = M p with w = 1.
  void multT(const double* p_point, double* r_point) const;
};

// A B (B applied first).
AffineMatrixD multiplyMatrixDouble(const AffineMatrixD& p_a, const AffineMatrixD& p_b);

// T R S from translation, Euler degrees and scale; false (identity) when a scale component is
// exactly 0.
bool composeMatrixDouble(AffineMatrixD& r_matrix, const double* p_t, const double* p_r, const double* p_s);
// The inverse of composeMatrixDouble: scale from the axis lengths, all three negated when the
// determinant is negative.
void decomposeMatrixDouble(const AffineMatrixD& p_matrix, double* r_t, double* r_r, double* r_s);
// Whether the 3x3 part of a matrix is rotation times scale (no shear), so that keying its
// translation, rotation and scale gives it back.
bool isMatrixTRS(const AffineMatrixD& p_matrix);

// One node's transform inputs for the interchange transform formula with pivots.
struct NodePivotTransform {
  double translation[4] = {0, 0, 0, 1};
  double rotation[4] = {0, 0, 0, 1};
  double preRotation[4] = {0, 0, 0, 1};
  double postRotation[4] = {0, 0, 0, 1};
  double scaling[4] = {1, 1, 1, 1};
  double scalingOffset[4] = {0, 0, 0, 1};
  double scalingPivot[4] = {0, 0, 0, 1};
  double rotationOffset[4] = {0, 0, 0, 1};
  double rotationPivot[4] = {0, 0, 0, 1};
  double parentScale[4] = {1, 1, 1, 1};
  AffineMatrixD parentGlobal;
  int32_t inheritType = 0;    // 0 RrSs, 1 RSrs, 2 Rrs
  int32_t rotationOrder = 0;  // stored; the formula does not use it
  int32_t reserved[2] = {0, 0};
};

// The node's global matrix:
//   Local = T Roff Rp Rpre R Rpost Rp^-1 Soff Sp S Sp^-1
//   GRS   = by inheritance from the parent's rotation PGR and scaling PGS
//   result = SetT(P Local.t) GRS
AffineMatrixD evaluateNodeTransform(const NodePivotTransform& p_node);

// Fills a NodePivotTransform from three-double values (w = 1) and evaluates it.
bool evaluateNodeTransformWithPivots(AffineMatrixD& r_matrix, const AffineMatrixD& p_parentGlobal,
                                     const double* p_parentScale, const double* p_t, const double* p_r,
                                     const double* p_s, const double* p_preRotation, const double* p_postRotation,
                                     const double* p_scalingOffset, const double* p_scalingPivot,
                                     const double* p_rotationOffset, const double* p_rotationPivot,
                                     int32_t p_inheritType, int32_t p_rotationOrder);

}  // namespace orvo
