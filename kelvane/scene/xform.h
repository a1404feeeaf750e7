// XForm: the local transform record of a scene object (and of brush settings).
//
// Translation, Euler rotation in degrees, per-axis scale and a pivot, plus the 4x4 matrix
// built from them. The matrix is rebuilt lazily: `builtFrom` keeps the twelve values it was
// last built from, and getMatrix rebuilds when the live values differ byte for byte (animation
// writes the floats directly).
//
// Composition: a point p maps to ((p - pivot) S Rz Rx Ry) + translation, row vectors; the
// rotation turns about Z first, then X, then Y. In the shared matrix layout (core/matrix.h)
// the sixteen floats are the same: rows of the row-vector form are the axis columns there.
//
// Decomposition (setFromMatrix) keeps the pivot and picks the Euler branch nearest to the
// previous rotation, so stored angles stay continuous (365 after 359, not 5). A mirroring
// matrix gives negative scales: on the axes that were negative before when that mirrors, else
// on all three.
#pragma once

#include "core/matrix.h"
#include "core/serializer.h"

namespace orvo {

class XForm {
 public:
  XForm();

  // The matrix, rebuilt first when the twelve values moved since the last build.
  const matrix& getMatrix();
  // Rebuilds the matrix from the current values; builtFrom is left alone.
  void updateMatrix();
  // Translation, rotation and scale from M, pivot kept; the matrix itself is not rebuilt.
  void setFromMatrix(const matrix& p_m);
  void setMatrix(const matrix& p_m) {
    setFromMatrix(p_m);
    updateMatrix();
  }
  // The matrix as last built, without a rebuild.
  const matrix& builtMatrix() const { return m_matrix; }

  // The five fields "xform", "xformT", "xformR", "xformS", "xformP" added to a block being
  // written; the matrix stored is the one the current values give.
  void write(Serializer::WriteBlock& p_block);
  // Reads the five fields; see the cpp for old data that stores only the matrix.
  void read(Serializer::ReadBlock& p_block);

  float translation[3] = {0, 0, 0};
  float rotation[3] = {0, 0, 0};  // degrees about X, Y, Z
  float scale[3] = {1, 1, 1};
  float pivot[3] = {0, 0, 0};  // the point of the object's own space that rotation and scale keep fixed

 private:
  void storeBuiltFrom();
  bool valuesMoved() const;

  matrix m_matrix = matrix::identity();
  float m_builtFrom[12] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0};
};

// The rotation Rz Rx Ry of Euler angles in degrees (row-vector form), as XForm builds it.
matrix eulerRotationMatrix(const float p_degrees[3]);

// A point (w = 1) through a matrix in the shared layout.
Vector3 transformPoint(const matrix& p_m, const Vector3& p_point);
// A direction (upper 3x3 only) through a matrix.
Vector3 transformDirection(const matrix& p_m, const Vector3& p_direction);
// A surface normal through a matrix: its inverse transpose, so the normal stays perpendicular to
// the surface under uneven scale (the result is not of unit length).
Vector3 transformNormal(const matrix& p_m, const Vector3& p_normal);

}  // namespace orvo
