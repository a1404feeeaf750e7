/*
 * Builds, inverts, multiplies, splits and recomposes affine matrices in double precision, and from
 * them evaluates a node's global transform with pivots and pre- and post-rotation. Matrices are
 * stored column by column, with the translation in elements 12 to 14, and act on column vectors,
 * so the right-hand factor of a product applies first. The builders fill in only their own
 * elements and rely on a default-constructed matrix being the identity. Rotations are Euler angles
 * in degrees, which getR reads back in the order that rotation composes them.
 */
#include "anim/affinematrix.h"

#include <cmath>
#include <cstdio>

namespace orvo {

namespace {

constexpr double kDegrees = 57.29577951308232;
constexpr double kRadians = 0.017453292519943295;

// Element of row r, column c.
inline double& at(AffineMatrixD& p_m, int p_r, int p_c) { return p_m.m[4 * p_c + p_r]; }
inline double at(const AffineMatrixD& p_m, int p_r, int p_c) { return p_m.m[4 * p_c + p_r]; }

}  // namespace

AffineMatrixD AffineMatrixD::translation(const double* p_t) {
  AffineMatrixD out;
  out.m[12] = p_t[0];
  out.m[13] = p_t[1];
  out.m[14] = p_t[2];
  return out;
}

// Turns about X first, then Y, then Z, in degrees. Angles (0, 0, 90) send the X axis to Y: element
// (0, 0) becomes 0 and (1, 0) becomes 1. getR depends on this exact element layout.
AffineMatrixD AffineMatrixD::rotation(const double* p_degrees) {
  const double cx = std::cos(p_degrees[0] * kRadians), sx = std::sin(p_degrees[0] * kRadians);
  const double cy = std::cos(p_degrees[1] * kRadians), sy = std::sin(p_degrees[1] * kRadians);
  const double cz = std::cos(p_degrees[2] * kRadians), sz = std::sin(p_degrees[2] * kRadians);
  // Rz Ry Rx.
  AffineMatrixD out;
  at(out, 0, 0) = cy * cz;
  at(out, 0, 1) = sx * sy * cz - cx * sz;
  at(out, 0, 2) = cx * sy * cz + sx * sz;
  at(out, 1, 0) = cy * sz;
  at(out, 1, 1) = sx * sy * sz + cx * cz;
  at(out, 1, 2) = cx * sy * sz - sx * cz;
  at(out, 2, 0) = -sy;
  at(out, 2, 1) = sx * cy;
  at(out, 2, 2) = cx * cy;
  return out;
}

AffineMatrixD AffineMatrixD::scaling(const double* p_s) {
  AffineMatrixD out;
  out.m[0] = p_s[0];
  out.m[5] = p_s[1];
  out.m[10] = p_s[2];
  return out;
}

void AffineMatrixD::getT(double* r_t) const {
  r_t[0] = m[12];
  r_t[1] = m[13];
  r_t[2] = m[14];
}

// The scale of an axis is the length of its column, so it is never negative; decomposeMatrixDouble
// puts the sign of a mirrored matrix back.
void AffineMatrixD::getS(double* r_s) const {
  for (int c = 0; c < 3; ++c) r_s[c] = std::sqrt(m[4 * c] * m[4 * c] + m[4 * c + 1] * m[4 * c + 1] + m[4 * c + 2] * m[4 * c + 2]);
}

void AffineMatrixD::getR(double* r_degrees) const {
  double s[3];
  getS(s);
  double n[3][3];  // n[r][c], axes normalised
  for (int c = 0; c < 3; ++c) {
    // A collapsed axis becomes a zero column here instead of dividing by zero.
    const double inv = s[c] > 0.0 ? 1.0 / s[c] : 0.0;
    for (int r = 0; r < 3; ++r) n[r][c] = m[4 * c + r] * inv;
  }
  const double sy = std::fmax(-1.0, std::fmin(1.0, -n[2][0]));
  const double cy = std::sqrt(n[2][1] * n[2][1] + n[2][2] * n[2][2]);
  // As Y nears ±90 degrees, the elements that separate X from Z all shrink towards zero and their
  // arctangents lose meaning.
  if (cy > 1e-12) {
    r_degrees[0] = std::atan2(n[2][1], n[2][2]) * kDegrees;
    r_degrees[1] = std::atan2(sy, cy) * kDegrees;
    r_degrees[2] = std::atan2(n[1][0], n[0][0]) * kDegrees;
  } else {
    // Y at ±90 degrees: X and Z turn about one axis; all of it is given to X.
    r_degrees[1] = sy > 0 ? 90.0 : -90.0;
    r_degrees[2] = 0.0;
    // At Y = 90 these two elements are the sine and cosine of X - Z, at Y = -90 those of X + Z
    // once the sign is turned. Angles (50, 90, 20) therefore come back as (30, 90, 0), the same
    // rotation.
    r_degrees[0] = std::atan2(sy > 0 ? n[0][1] : -n[0][1], n[1][1]) * kDegrees;
  }
}

double AffineMatrixD::determinant3() const {
  return at(*this, 0, 0) * (at(*this, 1, 1) * at(*this, 2, 2) - at(*this, 1, 2) * at(*this, 2, 1)) -
         at(*this, 0, 1) * (at(*this, 1, 0) * at(*this, 2, 2) - at(*this, 1, 2) * at(*this, 2, 0)) +
         at(*this, 0, 2) * (at(*this, 1, 0) * at(*this, 2, 1) - at(*this, 1, 1) * at(*this, 2, 0));
}

// Inverts the 3x3 part by cofactors and takes the bottom row to be 0, 0, 0, 1. A zero or
// non-finite determinant returns false with a default matrix in r_inverse. That reset happens
// before the elements are read, so r_inverse must not be this matrix itself.
bool AffineMatrixD::inverse(AffineMatrixD& r_inverse) const {
  const double det = determinant3();
  r_inverse = AffineMatrixD();
  if (det == 0.0 || !std::isfinite(det)) return false;
  const double inv = 1.0 / det;
  AffineMatrixD out;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // Cofactor of element (c, r), transposed.
      const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      // Taking the indices cyclically builds the cofactor's sign into the order of the products,
      // so no alternating sign is needed.
      at(out, r, c) = (at(*this, r1, c1) * at(*this, r2, c2) - at(*this, r1, c2) * at(*this, r2, c1)) * inv;
    }
  }
  for (int r = 0; r < 3; ++r) {
    // The inverse's translation is the original one taken through the inverted 3x3 part and
    // negated, so this needs that part complete.
    at(out, r, 3) = -(at(out, r, 0) * m[12] + at(out, r, 1) * m[13] + at(out, r, 2) * m[14]);
  }
  r_inverse = out;
  return true;
}

// Gives a default matrix when this one cannot be inverted; callers get no other sign of it.
AffineMatrixD AffineMatrixD::inverse() const {
  AffineMatrixD out;
  inverse(out);
  return out;
}

void AffineMatrixD::multT(const double* p_point, double* r_point) const {
  // Collected in a temporary so that p_point and r_point may be the same array.
  double out[3];
  for (int r = 0; r < 3; ++r) out[r] = at(*this, r, 0) * p_point[0] + at(*this, r, 1) * p_point[1] + at(*this, r, 2) * p_point[2] + m[12 + r];
  r_point[0] = out[0];
  r_point[1] = out[1];
  r_point[2] = out[2];
}

AffineMatrixD multiplyMatrixDouble(const AffineMatrixD& p_a, const AffineMatrixD& p_b) {
  AffineMatrixD out;
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      out.m[4 * c + r] = p_a.m[r] * p_b.m[4 * c] + p_a.m[4 + r] * p_b.m[4 * c + 1] + p_a.m[8 + r] * p_b.m[4 * c + 2] +
                         p_a.m[12 + r] * p_b.m[4 * c + 3];
    }
  }
  return out;
}

bool composeMatrixDouble(AffineMatrixD& r_matrix, const double* p_t, const double* p_r, const double* p_s) {
  r_matrix = AffineMatrixD();
  // With a zero scale the caller gets false and a default matrix, without the translation.
  if (p_s[0] == 0.0 || p_s[1] == 0.0 || p_s[2] == 0.0) return false;
  // T R S written straight into the result: the rotation's columns scaled, then translated.
  AffineMatrixD rotation = AffineMatrixD::rotation(p_r);
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) r_matrix.m[4 * c + r] = rotation.m[4 * c + r] * p_s[c];
  }
  r_matrix.m[12] = p_t[0];
  r_matrix.m[13] = p_t[1];
  r_matrix.m[14] = p_t[2];
  return true;
}

// The signs of the individual scales cannot be recovered, only whether the matrix mirrors. An
// unrotated scale of (-2, 3, 4) comes back as (-2, -3, -4) with half a turn about X, which
// composes to the same matrix.
void decomposeMatrixDouble(const AffineMatrixD& p_matrix, double* r_t, double* r_r, double* r_s) {
  p_matrix.getT(r_t);
  p_matrix.getS(r_s);
  if (p_matrix.determinant3() < 0.0) {
    // A mirrored matrix: negating all three scales leaves a proper rotation.
    for (int i = 0; i < 3; ++i) r_s[i] = -r_s[i];
    AffineMatrixD flipped = p_matrix;
    // Visits elements 0 to 10 and skips 3 and 7, the bottom row, so just the 3x3 part is negated.
    for (int i = 0; i < 11; ++i) {
      if (i % 4 != 3) flipped.m[i] = -flipped.m[i];
    }
    flipped.getR(r_r);
    return;
  }
  p_matrix.getR(r_r);
}

// Detects shear: the split keeps only axis lengths and one rotation, so skewed axes do not survive
// the round trip. A zero scale cannot be recomposed and answers true without a comparison.
bool isMatrixTRS(const AffineMatrixD& p_m) {
  double t[3], r[3], s[3];
  decomposeMatrixDouble(p_m, t, r, s);
  AffineMatrixD again;
  if (!composeMatrixDouble(again, t, r, s)) return true;
  double size = 0.0, error = 0.0;
  for (int c = 0; c < 3; ++c)
    for (int row = 0; row < 3; ++row) {
      size += std::fabs(p_m.m[4 * c + row]);
      error += std::fabs(again.m[4 * c + row] - p_m.m[4 * c + row]);
    }
  // The tolerance grows with the matrix: for the identity, size is 3 and the summed error may
  // reach 4e-6.
  return !(error > 1e-6 * (1.0 + size));
}

AffineMatrixD evaluateNodeTransform(const NodePivotTransform& p_node) {
  using M = AffineMatrixD;
  const M t = M::translation(p_node.translation);
  const M r = M::rotation(p_node.rotation);
  const M s = M::scaling(p_node.scaling);
  const M rPre = M::rotation(p_node.preRotation);
  const M rPost = M::rotation(p_node.postRotation);
  const M sOff = M::translation(p_node.scalingOffset);
  const M sP = M::translation(p_node.scalingPivot);
  const M rOff = M::translation(p_node.rotationOffset);
  const M rP = M::translation(p_node.rotationPivot);

  const M& p = p_node.parentGlobal;
  double angles[3], pt[3];
  p.getR(angles);
  p.getT(pt);
  const M pgr = M::rotation(angles);
  const M lr = multiplyMatrixDouble(multiplyMatrixDouble(rPre, r), rPost);
  // Strips the parent's translation, then its rotation. Whatever getR did not capture, scale and
  // shear included, stays in pgs, so pgr times pgs gives back the parent's 3x3 part.
  const M pgrs = multiplyMatrixDouble(M::translation(pt).inverse(), p);
  const M pgs = multiplyMatrixDouble(pgr.inverse(), pgrs);

  M grs;
  // The inherit type decides where the parent's scale acts: after the local rotation's place in
  // the product for 0, before it for 1, and for 2 as for 0 but with parentScale divided out.
  switch (p_node.inheritType) {
    case 0:
      grs = multiplyMatrixDouble(multiplyMatrixDouble(multiplyMatrixDouble(pgr, lr), pgs), s);
      break;
    case 1:
      grs = multiplyMatrixDouble(multiplyMatrixDouble(multiplyMatrixDouble(pgr, pgs), lr), s);
      break;
    case 2: {
      // If a component of parentScale is zero the inverse is a default matrix, and nothing is
      // divided out.
      const M parentScaleInverse = M::scaling(p_node.parentScale).inverse();
      grs = multiplyMatrixDouble(multiplyMatrixDouble(multiplyMatrixDouble(pgr, lr),
                                                      multiplyMatrixDouble(pgs, parentScaleInverse)),
                                 s);
      break;
    }
    default:
      std::printf("error, unknown inherit type! \n");
      break;
  }

  // Each pivot is paired with its inverse, so turning or scaling about it shifts the origin. With
  // only a rotation pivot of (1, 0, 0) and 90 degrees about Z, the origin lands at (1, -1, 0).
  const M chain[] = {t, rOff, rP, rPre, r, rPost, rP.inverse(), sOff, sP, s, sP.inverse()};
  M local;
  for (const M& factor : chain) local = multiplyMatrixDouble(local, factor);
  // Only the chain's translation is used. It goes through the full parent matrix, while
  // orientation and scale come from grs.
  double localT[3], globalT[3];
  local.getT(localT);
  p.multT(localT, globalT);
  return multiplyMatrixDouble(M::translation(globalT), grs);
}

bool evaluateNodeTransformWithPivots(AffineMatrixD& r_matrix, const AffineMatrixD& p_parentGlobal,
                                     const double* p_parentScale, const double* p_t, const double* p_r,
                                     const double* p_s, const double* p_preRotation, const double* p_postRotation,
                                     const double* p_scalingOffset, const double* p_scalingPivot,
                                     const double* p_rotationOffset, const double* p_rotationPivot,
                                     int32_t p_inheritType, int32_t p_rotationOrder) {
  NodePivotTransform node;
  auto copy = [](double* r_to, const double* p_from) {
    r_to[0] = p_from[0];
    r_to[1] = p_from[1];
    r_to[2] = p_from[2];
    r_to[3] = 1.0;
  };
  copy(node.translation, p_t);
  copy(node.rotation, p_r);
  copy(node.preRotation, p_preRotation);
  copy(node.postRotation, p_postRotation);
  copy(node.scaling, p_s);
  copy(node.scalingOffset, p_scalingOffset);
  copy(node.scalingPivot, p_scalingPivot);
  copy(node.rotationOffset, p_rotationOffset);
  copy(node.rotationPivot, p_rotationPivot);
  copy(node.parentScale, p_parentScale);
  node.parentGlobal = p_parentGlobal;
  node.inheritType = p_inheritType;
  node.rotationOrder = p_rotationOrder;
  // The node holds its own copy of the parent, so r_matrix may be the same object as
  // p_parentGlobal.
  r_matrix = evaluateNodeTransform(node);
  return true;
}

}  // namespace orvo
