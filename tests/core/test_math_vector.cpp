/*
 * Checks the vector normalising functions, setLength and unwrapAngleNear against values worked out
 * by hand. The vector tests pair an ordinary input with a zero-length one, which must come through
 * without a division by zero. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/angle.h"
#include "core/vector.h"

using namespace orvo;

TEST(MathVector, Normalize3ReturnsTheReciprocalLengthAndLeavesZeroAlone) {
  // The length is 5, so the returned factor is 1/5 = 0.2.
  Vector3 v = {3, 0, -4};
  EXPECT_FLOAT_EQ(normalize3(v), 0.2f);
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_FLOAT_EQ(v.y, 0.0f);
  EXPECT_FLOAT_EQ(v.z, -0.8f);

  Vector3 zero = {0, 0, 0};
  EXPECT_EQ(normalize3(zero), 1.0f);
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(zero.y, 0.0f);
  EXPECT_EQ(zero.z, 0.0f);
}

TEST(MathVector, NormalizeXYZKeepsW) {
  Vector4 v = {0, 2, 0, 7};
  Vector4 out;
  normalizeXYZ(v, out);
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_EQ(out.y, 1.0f);
  EXPECT_EQ(out.z, 0.0f);
  EXPECT_EQ(out.w, 7.0f);

  Vector4 zero = {0, 0, 0, -3};
  // Input and output are the same object here, so the function must also work in place.
  normalizeXYZ(zero, zero);
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(zero.w, -3.0f);
}

TEST(MathVector, SetLengthScalesOnlyNonZeroVectors) {
  // The length is 3, so a length of 6 doubles each component.
  Vector3 v = {1, 2, 2};
  v.setLength(6);
  EXPECT_FLOAT_EQ(v.x, 2);
  EXPECT_FLOAT_EQ(v.y, 4);
  EXPECT_FLOAT_EQ(v.z, 4);

  Vector3 zero = {0, 0, 0};
  zero.setLength(5);
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(zero.y, 0.0f);
  EXPECT_EQ(zero.z, 0.0f);
}

TEST(MathVector, UnwrapAngleNearLandsWithin180DegreesOfTheReference) {
  struct Case {
    double angle, reference, expected;
  };
  const Case cases[] = {
      {350, 10, -10}, {10, 350, 370}, {0, 0, 0},          {90, 0, 90},        {-90, 0, -90},
      {720, 0, 0},    {-725, 0, -5},  {1000, 10, -80},    {185, 0, -175},     {175, 0, 175},
      {181, 0, -179}, {-181, 0, 179}, {30, -1000, -1050}, {45.5, 405, 405.5},
  };
  for (const Case& c : cases) {
    double got = unwrapAngleNear(c.angle, c.reference);
    EXPECT_DOUBLE_EQ(got, c.expected) << c.angle << " near " << c.reference;
    EXPECT_LE(std::fabs(got - c.reference), 180.0);
    // The result may differ from the input by whole turns only: 1000 near 10 gives -80, which is
    // three turns less.
    EXPECT_NEAR(std::remainder(got - c.angle, 360.0), 0.0, 1e-9);
  }
}
