#pragma once
// Node matrices as interchange formats take them: whether one splits into translation, rotation
// and scale, and the cofactors that carry normals through the linear part baked into a mesh.

namespace orvo {

// Whether the (column-major) matrix is finite, affine, with three non-zero orthogonal axes, so
// that a translation, a rotation and a scale per axis give it back.
bool isTRSMatrix(const float* p_matrix);

// The cofactor columns of the 3x3 matrix of axes (a1 x a2, a2 x a0, a0 x a1: the inverse
// transpose up to the determinant, defined for a zero scale too); returns the determinant.
double axesCofactors(const double (&p_axes)[3][3], double (&r_cofactors)[3][3]);

}  // namespace orvo
