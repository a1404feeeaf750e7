// Matrix operations checked against plain double-precision reference code written here from
// the textbook definitions (row r, column c at element 4c + r; column vectors, p' = M p).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "core/bounds.h"
#include "core/matrix.h"

using namespace orvo;

namespace {

struct Mat4d {
  double a[4][4];  // a[row][column]
};

// The matrix stores its columns one after another, while Mat4d is indexed by row first. This and
// toFloat are where the two layouts meet.
Mat4d toDouble(const matrix& p_m) {
  Mat4d out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.a[r][c] = p_m.m[4 * c + r];
  return out;
}

matrix toFloat(const Mat4d& p_m) {
  matrix out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.m[4 * c + r] = static_cast<float>(p_m.a[r][c]);
  return out;
}

Mat4d referenceProduct(const Mat4d& p_a, const Mat4d& p_b) {
  // The braces zero every element, which the sums below rely on.
  Mat4d out{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k) out.a[r][c] += p_a.a[r][k] * p_b.a[k][c];
  return out;
}

// Gauss-Jordan elimination with partial pivoting; false when a pivot vanishes.
bool referenceInverse(Mat4d p_m, Mat4d& r_out) {
  // Starts as the identity and receives every row operation applied to p_m. Once p_m has been
  // reduced to the identity, this holds the inverse.
  Mat4d inv{};
  for (int i = 0; i < 4; ++i) inv.a[i][i] = 1;
  for (int col = 0; col < 4; ++col) {
    // Taking the largest remaining entry of the column as pivot avoids dividing by a small number
    // and keeps rounding errors low.
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(p_m.a[r][col]) > std::fabs(p_m.a[pivot][col])) pivot = r;
    if (std::fabs(p_m.a[pivot][col]) < 1e-12) return false;
    std::swap(p_m.a[col], p_m.a[pivot]);
    std::swap(inv.a[col], inv.a[pivot]);
    double k = 1.0 / p_m.a[col][col];
    for (int c = 0; c < 4; ++c) p_m.a[col][c] *= k, inv.a[col][c] *= k;
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      // Copied first, because the loop below overwrites this very element when c equals col.
      double f = p_m.a[r][col];
      for (int c = 0; c < 4; ++c) p_m.a[r][c] -= f * p_m.a[col][c], inv.a[r][c] -= f * inv.a[col][c];
    }
  }
  // Written only on success, so after a refusal the caller's matrix is as it was.
  r_out = inv;
  return true;
}

// Standard right-handed rotation matrices (radians).
Mat4d rotationX(double a) {
  return {{{1, 0, 0, 0}, {0, std::cos(a), -std::sin(a), 0}, {0, std::sin(a), std::cos(a), 0}, {0, 0, 0, 1}}};
}
Mat4d rotationY(double a) {
  return {{{std::cos(a), 0, std::sin(a), 0}, {0, 1, 0, 0}, {-std::sin(a), 0, std::cos(a), 0}, {0, 0, 0, 1}}};
}
Mat4d rotationZ(double a) {
  return {{{std::cos(a), -std::sin(a), 0, 0}, {std::sin(a), std::cos(a), 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

// Treats the point as having w = 1 and leaves out the last row, so there is no perspective
// division.
Vector3 transformPoint(const matrix& p_m, Vector3 p) {
  const float* m = p_m.m;
  return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
          m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

// The tolerance is absolute for expected values up to 1 in size and relative above that: with
// 1e-5, an expected 200 may be off by 0.002.
void expectNear(const matrix& p_actual, const Mat4d& p_expected, double p_tolerance, const char* p_what) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double e = p_expected.a[r][c];
      EXPECT_NEAR(p_actual.m[4 * c + r], e, p_tolerance * std::max(1.0, std::fabs(e)))
          << p_what << ": row " << r << " column " << c;
    }
}

// A tolerance of 0 asks for exact equality, which works where all values are small whole numbers.
void expectVectorNear(Vector3 p_actual, Vector3 p_expected, float p_tolerance) {
  EXPECT_NEAR(p_actual.x, p_expected.x, p_tolerance);
  EXPECT_NEAR(p_actual.y, p_expected.y, p_tolerance);
  EXPECT_NEAR(p_actual.z, p_expected.z, p_tolerance);
}

// Compares bits rather than values: 0 and -0 count as different, and a NaN equals itself if its
// bits are the same. The tests for unchanged matrices need the latter, since NaN == NaN is false.
bool sameBits(const matrix& p_a, const matrix& p_b) { return std::memcmp(p_a.m, p_b.m, sizeof p_a.m) == 0; }

// A deterministic mix of matrices: general ones, affine ones with scale and shear, and a
// perspective projection.
std::vector<matrix> sampleMatrices(bool p_affineOnly) {
  // The generator is seeded anew on each call, so a given index names the same matrix every time
  // and tests can pick samples by number.
  std::mt19937 random(1234);
  std::uniform_real_distribution<float> value(-10.0f, 10.0f);
  std::vector<matrix> out;
  for (int i = 0; i < 40; ++i) {
    matrix m;
    for (float& v : m.m) v = value(random);
    // Elements 3, 7, 11 and 15 form the last row. Even samples are affine and odd ones general,
    // unless only affine ones are asked for.
    if (p_affineOnly || i % 2 == 0) m[3] = m[7] = m[11] = 0, m[15] = 1;
    out.push_back(m);
  }
  matrix trs = matrix::identity();
  translateMatrix(trs, 5, -6, 7);
  rotateMatrix(trs, 33.0f, {1, 2, 3});
  scaleMatrix(trs, {0.5f, 2.0f, 3.0f});
  out.push_back(trs);
  if (!p_affineOnly) {
    // Stored column by column: the -1 is element 11, in the last row and the z column, so w
    // becomes -z.
    out.push_back({{1.2f, 0, 0, 0, 0, 1.8f, 0, 0, 0, 0, -1.0002f, -1, 0, 0, -0.20002f, 0}});
  }
  return out;
}

}  // namespace

TEST(MathMatrix, MultiplyMatchesReferenceAndAppliesRightFactorFirst) {
  std::vector<matrix> samples = sampleMatrices(false);
  // Neighbours are multiplied, so the pairs mix affine and general factors, and the last one ends
  // with the projection.
  for (size_t i = 0; i + 1 < samples.size(); ++i) {
    const matrix& a = samples[i];
    const matrix& b = samples[i + 1];
    expectNear(multiplyMatrix(a, b), referenceProduct(toDouble(a), toDouble(b)), 1e-5, "A B");
  }
  // T S with T a translation by (1, 2, 3) and S a uniform scale by 2.
  matrix t = matrix::identity();
  // Elements 12 to 14 are the top of the last column, where the translation lies.
  t[12] = 1, t[13] = 2, t[14] = 3;
  matrix s = matrix::identity();
  s[0] = s[5] = s[10] = 2;
  matrix ts = multiplyMatrix(t, s);
  expectVectorNear(transformPoint(ts, {0, 0, 0}), {1, 2, 3}, 0);
  // The point is first scaled to (2, 0, 0) and then moved to (3, 2, 3). In the other order it
  // would land on (4, 4, 6).
  expectVectorNear(transformPoint(ts, {1, 0, 0}), {3, 2, 3}, 0);
}

TEST(MathMatrix, ScaleAndTranslateEqualRightMultiplication) {
  for (const matrix& m : sampleMatrices(false)) {
    matrix scaled = m;
    // The three factors differ, so mixed-up axes would show, and the negative one covers
    // mirroring.
    scaleMatrix(scaled, {2, -3, 0.5f});
    Mat4d s{{{2, 0, 0, 0}, {0, -3, 0, 0}, {0, 0, 0.5, 0}, {0, 0, 0, 1}}};
    expectNear(scaled, referenceProduct(toDouble(m), s), 1e-5, "M S");

    matrix moved = m;
    translateMatrix(moved, 1.5f, -2, 4);
    Mat4d t{{{1, 0, 0, 1.5}, {0, 1, 0, -2}, {0, 0, 1, 4}, {0, 0, 0, 1}}};
    expectNear(moved, referenceProduct(toDouble(m), t), 1e-5, "M T");
  }
}

TEST(MathMatrix, RotationsAreRightHandedAndKeepTheRest) {
  struct Case {
    int axis;
    Vector3 from, to;  // a 90-degree turn maps from onto to
  };
  // A right-handed quarter turn takes Y to Z about X, Z to X about Y, and X to Y about Z. A wrong
  // sign would give the opposite direction.
  const Case cases[] = {{0, {0, 1, 0}, {0, 0, 1}}, {1, {0, 0, 1}, {1, 0, 0}}, {2, {1, 0, 0}, {0, 1, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.axis);
    matrix m = matrix::identity();
    setRotationAboutAxis(m, 90.0f, c.axis);
    expectVectorNear(transformPoint(m, c.from), c.to, 1e-6f);

    // Only the 3x3 part is written.
    matrix kept;
    // Sixteen different values, so an element that was overwritten or moved cannot go unnoticed.
    for (int i = 0; i < 16; ++i) kept[i] = float(i + 1);
    setRotationAboutAxis(kept, 30.0f, c.axis);
    for (int i : {3, 7, 11, 12, 13, 14, 15}) EXPECT_EQ(kept[i], float(i + 1));

    // The rotation about a unit axis vector is the rotation about that axis number.
    Vector3 unit = {c.axis == 0 ? 1.0f : 0.0f, c.axis == 1 ? 1.0f : 0.0f, c.axis == 2 ? 1.0f : 0.0f};
    // Sample 3 has an odd index and so a general last row, which makes the comparison cover all
    // four rows.
    matrix byNumber = sampleMatrices(false)[3];
    matrix byVector = byNumber;
    rotateMatrixAboutAxis(byNumber, 37.0f, c.axis);
    rotateMatrix(byVector, 37.0f, {unit.x * 5, unit.y * 5, unit.z * 5});  // normalised first
    expectNear(byVector, toDouble(byNumber), 1e-5, "axis vector vs axis number");
  }

  matrix m = sampleMatrices(false)[0];
  matrix before = m;
  // 3 and -1 lie just outside the valid axis numbers 0 to 2, and a zero vector has no direction to
  // normalise.
  setRotationAboutAxis(m, 45.0f, 3);
  rotateMatrixAboutAxis(m, 45.0f, -1);
  rotateMatrix(m, 45.0f, {0, 0, 0});
  EXPECT_TRUE(sameBits(m, before)) << "an unknown axis or a zero axis changes nothing";
}

TEST(MathMatrix, RotateAboutArbitraryAxisMatchesReference) {
  // Rodrigues' rotation about the unit axis n: R = cI + s[n]x + t n n^T.
  const double axes[][3] = {{1, 1, 1}, {-2, 0.5, 3}, {0, -1, 1e-3}};
  for (const auto& a : axes) {
    double len = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    double n[3] = {a[0] / len, a[1] / len, a[2] / len};
    double angle = 71.0 * M_PI / 180.0, c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    // Multiplying this matrix by a vector gives the cross product of n with that vector, the s[n]x
    // term of the formula.
    double cross[3][3] = {{0, -n[2], n[1]}, {n[2], 0, -n[0]}, {-n[1], n[0], 0}};
    Mat4d r{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r.a[i][j] = (i == j ? c : 0) + s * cross[i][j] + t * n[i] * n[j];
    r.a[3][3] = 1;
    matrix m = sampleMatrices(false)[5];
    matrix rotated = m;
    // The axis is passed at its original length, so the function has to normalise it to match the
    // reference.
    rotateMatrix(rotated, 71.0f, {float(a[0]), float(a[1]), float(a[2])});
    expectNear(rotated, referenceProduct(toDouble(m), r), 1e-4, "M R");
  }
}

TEST(MathMatrix, InverseMatchesReference) {
  for (const matrix& m : sampleMatrices(false)) {
    Mat4d expected;
    // Makes sure the sample itself can be inverted, so that a refusal further down points to the
    // function under test.
    ASSERT_TRUE(referenceInverse(toDouble(m), expected));
    matrix inverse = m;
    ASSERT_TRUE(invertMatrix(inverse));
    expectNear(inverse, expected, 1e-4, "inverse");
    Mat4d identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    // A second check that does not depend on the reference inverse.
    expectNear(multiplyMatrix(m, inverse), identity, 1e-4, "M M^-1");
  }
}

TEST(MathMatrix, AffineInverseMatchesReference) {
  for (const matrix& m : sampleMatrices(true)) {
    Mat4d expected;
    ASSERT_TRUE(referenceInverse(toDouble(m), expected));
    matrix inverse = m;
    ASSERT_TRUE(invertAffineMatrix(inverse));
    expectNear(inverse, expected, 1e-4, "affine inverse");
  }
  // The last row is ignored on input and becomes (0, 0, 0, 1).
  matrix m = sampleMatrices(true)[2];
  matrix withRow = m;
  // Only the last row differs from m, so identical bits in both results show that the row has no
  // influence.
  withRow[3] = 4, withRow[7] = -2, withRow[11] = 9, withRow[15] = 0;
  ASSERT_TRUE(invertAffineMatrix(m));
  ASSERT_TRUE(invertAffineMatrix(withRow));
  EXPECT_TRUE(sameBits(m, withRow));
  EXPECT_EQ(withRow[3], 0.0f);
  EXPECT_EQ(withRow[15], 1.0f);
}

TEST(MathMatrix, UninvertibleMatricesAreRefusedAndLeftUnchanged) {
  const float tiny = 1e-40f;  // a subnormal: its reciprocal is beyond float range
  struct Case {
    const char* name;
    matrix m;
    // The two differ for the zero last row: the general inverse finds the matrix singular, while
    // the affine one ignores that row and inverts the identity.
    bool general, affine;  // whether each inverse must refuse
  };
  // Comparisons with NaN are false, so a plain test for a zero determinant would let such a matrix
  // through.
  const float nan = std::nanf("");
  const Case cases[] = {
      {"zero column", {{1, 2, 3, 0, 0, 0, 0, 0, 7, 8, 9, 0, 1, 1, 1, 1}}, true, true},
      {"equal columns", {{1, 2, 3, 0, 1, 2, 3, 0, 0, 0, 1, 0, 5, 5, 5, 1}}, true, true},
      {"projection onto a plane", {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}}, true, true},
      {"zero last row", {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}}, true, false},
      {"inverse beyond float range", {{tiny, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}, true, true},
      {"not a number", {{1, 0, 0, 0, 0, nan, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    matrix general = c.m;
    // The flags say that a refusal is due, hence the negation. Where none is due, only the success
    // is checked here.
    EXPECT_EQ(invertMatrix(general), !c.general);
    if (c.general) {
      EXPECT_TRUE(sameBits(general, c.m));
    }
    matrix affine = c.m;
    EXPECT_EQ(invertAffineMatrix(affine), !c.affine);
    if (c.affine) {
      EXPECT_TRUE(sameBits(affine, c.m));
    }
  }
}

TEST(MathMatrix, TransformBoundsCoversTheEightCorners) {
  // 90 degrees about Z takes the unit box to x -1..0, y 0..1.
  matrix rz = matrix::identity();
  setRotationAboutAxis(rz, 90.0f, 2);
  // The corner (1, 0, 0) goes to (0, 1, 0) and (0, 1, 0) goes to (-1, 0, 0). Transforming just the
  // minimum and maximum corners would not give a correctly ordered box.
  Bounds box = transformBounds({{0, 0, 0}, {1, 1, 1}}, rz);
  expectVectorNear(box.minimum, {-1, 0, 0}, 1e-6f);
  expectVectorNear(box.maximum, {0, 1, 1}, 1e-6f);

  std::mt19937 random(99);
  std::uniform_real_distribution<float> value(-5.0f, 5.0f);
  for (const matrix& m : sampleMatrices(false)) {
    Bounds in = {{value(random), value(random), value(random)}, {0, 0, 0}};
    // Fixed positive sizes keep the minimum below the maximum on each axis, whatever position was
    // drawn.
    in.maximum = {in.minimum.x + 3, in.minimum.y + 0.5f, in.minimum.z + 7};
    Bounds out = transformBounds(in, m);
    // Reference: every corner in double, last row ignored (w = 1, no division).
    Mat4d d = toDouble(m);
    // Starting from the infinities lets the first corner set both limits.
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (double x : {in.minimum.x, in.maximum.x})
      for (double y : {in.minimum.y, in.maximum.y})
        for (double z : {in.minimum.z, in.maximum.z})
          for (int r = 0; r < 3; ++r) {
            double v = d.a[r][0] * x + d.a[r][1] * y + d.a[r][2] * z + d.a[r][3];
            lo[r] = std::min(lo[r], v), hi[r] = std::max(hi[r], v);
          }
    const float got[6] = {out.minimum.x, out.minimum.y, out.minimum.z,
                          out.maximum.x, out.maximum.y, out.maximum.z};
    const double want[6] = {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-4 * std::max(1.0, std::fabs(want[i])));
  }
}

TEST(MathMatrix, OrthonormalizeKeepsYAndMakesAnOrthonormalFrame) {
  // Given column by column: X, Y and Z are neither of unit length nor at right angles. The values
  // 7, 8, 9 and 10 to 13 mark the elements that must survive.
  matrix m = {{2, 0.3f, 0.1f, 7, 0.2f, 3, 0, 8, 0.5f, 0.4f, 0.9f, 9, 10, 11, 12, 13}};
  orthonormalizeMatrix(m);
  const float* x = m.m;
  const float* y = m.m + 4;
  const float* z = m.m + 8;
  auto dot = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  EXPECT_NEAR(dot(x, x), 1, 1e-6);
  EXPECT_NEAR(dot(y, y), 1, 1e-6);
  EXPECT_NEAR(dot(z, z), 1, 1e-6);
  EXPECT_NEAR(dot(x, y), 0, 1e-6);
  EXPECT_NEAR(dot(x, z), 0, 1e-6);
  EXPECT_NEAR(dot(y, z), 0, 1e-6);
  // Y keeps its direction.
  float len = std::sqrt(0.2f * 0.2f + 9.0f);
  // The original Y is (0.2, 3, 0), so only its division by the length may change it.
  EXPECT_NEAR(y[0], 0.2f / len, 1e-6);
  EXPECT_NEAR(y[1], 3.0f / len, 1e-6);
  // Elements 12 to 15 were given as 10 to 13, which is i - 2.
  for (int i : {3, 7, 11, 12, 13, 14, 15})
    EXPECT_EQ(m[i], float(i == 3 ? 7 : i == 7 ? 8 : i == 11 ? 9 : i - 2));
}

TEST(MathMatrix, EulerAnglesReturnTheAnglesTheRotationWasBuiltFrom) {
  const double halfPi = M_PI / 2;
  struct Case {
    double x, y, z;     // built as R_Y(y) R_X(x) R_Z(z)
    double ex, ey, ez;  // expected result
    double tolerance;
  };
  // The ordinary rows keep x within a quarter turn and y and z within a half turn, where the
  // angles are unique. At the lock, y takes up z: for x = +pi/2, 0.9 and 0.3 give y = 0.9 - 0.3 =
  // 0.6, and for x = -pi/2 they give 0.9 + 0.3 = 1.2.
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0, 1e-6},
      {-0.7, 0.3, 1.1, -0.7, 0.3, 1.1, 1e-5},
      {1.2, -2.5, 3.0, 1.2, -2.5, 3.0, 1e-5},
      {-1.5, 2.9, -3.1, -1.5, 2.9, -3.1, 1e-5},
      {0.4, -1.0, -2.0, 0.4, -1.0, -2.0, 1e-5},
      // Near gimbal lock: X within about a tenth of a degree of a quarter turn.
      {1.569, 0.4, 0.2, 1.569, 0.4, 0.2, 1e-3},
      {-1.569, -2.2, 1.3, -1.569, -2.2, 1.3, 1e-3},
      // At gimbal lock only y - z (x = +pi/2) or y + z (x = -pi/2) is defined; z becomes 0.
      {halfPi, 0.5, 0, 1.5707964, 0.5, 0, 1e-6},
      {-halfPi, -0.8, 0, -1.5707964, -0.8, 0, 1e-6},
      {halfPi, 0.9, 0.3, 1.5707964, 0.6, 0, 1e-6},
      {-halfPi, 0.9, 0.3, -1.5707964, 1.2, 0, 1e-6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z);
    // Built in double and rounded to float only once at the end, so the input carries little error
    // of its own.
    matrix m = toFloat(referenceProduct(rotationY(c.y), referenceProduct(rotationX(c.x), rotationZ(c.z))));
    Vector3 angles = matrixToEuler(m);
    EXPECT_NEAR(angles.x, c.ex, c.tolerance);
    EXPECT_NEAR(angles.y, c.ey, c.tolerance);
    EXPECT_NEAR(angles.z, c.ez, c.tolerance);

    // The same rotation built with the program's own degree-based rotations.
    matrix built = matrix::identity();
    const double toDegrees = 180.0 / M_PI;
    // Each call multiplies on the right, so the calls run in the written order Y, X, Z, although a
    // point is turned about Z first.
    rotateMatrixAboutAxis(built, float(c.y * toDegrees), 1);
    rotateMatrixAboutAxis(built, float(c.x * toDegrees), 0);
    rotateMatrixAboutAxis(built, float(c.z * toDegrees), 2);
    expectNear(built, toDouble(m), 1e-5, "R_Y R_X R_Z");
  }

  matrix locked = matrix::identity();
  // Element 9 is row 1, column 2, which holds -sin x in R_Y R_X R_Z. Setting it to exactly -1
  // reaches the lock without the rounding that sines and cosines bring, so the results can be
  // compared exactly.
  locked[9] = -1;
  locked[5] = locked[10] = 0;
  Vector3 angles = matrixToEuler(locked);
  EXPECT_EQ(angles.x, 1.5707964f);
  EXPECT_EQ(angles.z, 0.0f);
}
