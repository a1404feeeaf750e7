/*
 * Tests the double-precision matrix functions: composing and decomposing, rotation order,
 * inversion, and the node transform built on them. Matrices are compared element by element
 * through one helper, and a default-constructed matrix serves as the identity. Failing calls are
 * checked for their output as well as their result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "anim/affinematrix.h"

using orvo::AffineMatrixD;

namespace {

// A tolerance of 0 demands equal elements, which the failure cases use to check for an exact
// identity.
void expectNear(const AffineMatrixD& p_a, const AffineMatrixD& p_b, double p_tolerance) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(p_a.m[i], p_b.m[i], p_tolerance) << "element " << i;
}

}  // namespace

TEST(AffineMatrixD, ComposeAndDecomposeInvertEachOther) {
  struct Case {
    double t[3], r[3], s[3];
  };
  const std::vector<Case> cases = {
      {{1, 2, 3}, {10, 20, 30}, {1, 2, 3}},
      {{-4, 0, 9}, {-170, 45, 100}, {0.5, 0.25, 4}},
      {{0, 0, 0}, {30, 90, 0}, {1, 1, 1}},    // Y at +90: all of X and Z given to X
      {{0, 0, 0}, {-60, -90, 0}, {2, 2, 2}},  // and at -90
      {{5, 5, 5}, {12, -33, 71}, {-1, -2, -3}},  // mirrored: negative determinant
  };
  for (const Case& c : cases) {
    AffineMatrixD m, back;
    ASSERT_TRUE(orvo::composeMatrixDouble(m, c.t, c.r, c.s));
    double t[3], r[3], s[3];
    orvo::decomposeMatrixDouble(m, t, r, s);
    ASSERT_TRUE(orvo::composeMatrixDouble(back, t, r, s));
    // The rebuilt matrix is compared, not the angles or scales: with Y at 90 degrees, or with
    // mirrored scales, different values can describe the same matrix.
    expectNear(m, back, 1e-12);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(t[i], c.t[i], 1e-12);
  }
  AffineMatrixD m;
  const double t[3] = {1, 2, 3}, r[3] = {10, 0, 0}, zero[3] = {1, 0, 1};
  // One zero scale factor is enough for a refusal, and the output is then the identity.
  EXPECT_FALSE(orvo::composeMatrixDouble(m, t, r, zero));
  expectNear(m, AffineMatrixD(), 0);
}

TEST(AffineMatrixD, RotationAppliesXThenYThenZ) {
  // 90 degrees about X then 90 about Y: the Y axis goes to Z, then to -X.
  const double r[3] = {90, 90, 0};
  const AffineMatrixD m = AffineMatrixD::rotation(r);
  const double y[3] = {0, 1, 0};
  double out[3];
  // Turning about X takes (0, 1, 0) to (0, 0, 1), and turning about Y takes that to (1, 0, 0). In
  // the opposite order the vector would end at (0, 0, 1).
  m.multT(y, out);
  EXPECT_NEAR(out[0], 1, 1e-12);
  EXPECT_NEAR(out[1], 0, 1e-12);
  EXPECT_NEAR(out[2], 0, 1e-12);
}

TEST(AffineMatrixD, InverseAndSingularMatrices) {
  AffineMatrixD m;
  const double t[3] = {1, -2, 3}, r[3] = {20, 30, 40}, s[3] = {2, 3, 4};
  orvo::composeMatrixDouble(m, t, r, s);
  expectNear(orvo::multiplyMatrixDouble(m, m.inverse()), AffineMatrixD(), 1e-12);
  AffineMatrixD singular = AffineMatrixD::scaling(t);
  // Clearing the X scale makes the determinant zero, so no inverse exists and the output must be
  // the identity.
  singular.m[0] = 0;
  AffineMatrixD out;
  EXPECT_FALSE(singular.inverse(out));
  expectNear(out, AffineMatrixD(), 0);
}

TEST(NodeTransform, ZeroPivotsGiveTRSAndInheritanceUsesTheParent) {
  orvo::NodePivotTransform node;
  const double t[3] = {1, 2, 3}, r[3] = {10, 20, 30}, s[3] = {2, 1, 0.5};
  for (int i = 0; i < 3; ++i) {
    node.translation[i] = t[i];
    node.rotation[i] = r[i];
    node.scaling[i] = s[i];
  }
  AffineMatrixD trs;
  orvo::composeMatrixDouble(trs, t, r, s);
  for (int inherit : {0, 1, 2}) {
    node.inheritType = inherit;
    expectNear(orvo::evaluateNodeTransform(node), trs, 1e-12);
  }
  // Under a rotated, translated parent without scale the three modes agree on P T R S.
  const double pt[3] = {5, 0, 0}, pr[3] = {0, 0, 90}, ps[3] = {1, 1, 1};
  orvo::composeMatrixDouble(node.parentGlobal, pt, pr, ps);
  for (int inherit : {0, 1, 2}) {
    node.inheritType = inherit;
    expectNear(orvo::evaluateNodeTransform(node), orvo::multiplyMatrixDouble(node.parentGlobal, trs), 1e-12);
  }
  // An unknown mode keeps only the global translation.
  node.inheritType = 7;
  // The message goes to standard output, not to the log, so the test captures that stream around
  // the call.
  testing::internal::CaptureStdout();
  const AffineMatrixD unknown = orvo::evaluateNodeTransform(node);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "error, unknown inherit type! \n");
  EXPECT_EQ(unknown.m[0], 1.0);
  // The parent's quarter turn about Z takes (1, 2, 3) to (-2, 1, 3), and its translation adds 5 to
  // X, giving 3.
  EXPECT_NEAR(unknown.m[12], 5 - 2, 1e-12);
}
