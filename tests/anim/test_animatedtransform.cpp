/*
 * Checks how AnimatedTransform turns poses into keyframes on nine channels and how it samples a
 * cached track of matrices. The key cases call createChannels first, write translation, rotation
 * and scale through setKeysFromTRS and read single channels back: 0 is translation X, 3 rotation
 * X, and 6 to 8 are the scale. The sampling case fills a frame cache matrix by matrix instead and
 * needs no channels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "anim/animatedpropertyset.h"
#include "anim/animatedtransform.h"
#include "animtestutil.h"

using orvo::AnimatedTransform;

namespace {

// Lists the keys as frame:value:mode with a space after each one. The value is cut to an int, so
// 0.9 would show as 0.
std::string keysOf(const AnimatedTransform& p_transform, int p_channel) {
  std::string text;
  const orvo::KeyFrameSequence& keys = p_transform.channels[p_channel]->keys;
  for (uint32_t i = 0; i < keys.getKeyFrameCount(); ++i) {
    const orvo::KeyFrame& k = keys.keys()[i];
    text += std::to_string(k.frame) + ":" + std::to_string(int(k.value)) + ":" + std::to_string(k.lerptype) + " ";
  }
  return text;
}

}  // namespace

TEST(AnimatedTransform, ZeroScaleKeysHoldThePreviousPose) {
  AnimatedTransform transform;
  transform.createChannels();
  const double t9[3] = {4, 5, 6}, r[3] = {0, 0, 0}, one[3] = {1, 1, 1}, t10[3] = {7, 8, 9}, flat[3] = {1, 0, 1};
  transform.setKeysFromTRS(9, t9, r, one);
  // The zero Y scale makes translation X repeat the 4 of frame 9 with mode 2 instead of moving to
  // 7. The 7 appears at frame 11, the first with a full scale again, which gets mode 3.
  transform.setKeysFromTRS(10, t10, r, flat);
  transform.setKeysFromTRS(11, t10, r, one);
  transform.setKeysFromTRS(12, t10, r, one);
  EXPECT_EQ(keysOf(transform, 0), "9:4:1 10:4:2 11:7:3 12:7:1 ");
  EXPECT_EQ(keysOf(transform, 7), "9:1:1 10:0:2 11:1:3 12:1:1 ");

  // Without a scale key at frame 9 one is inserted with mode 0; at frame 0 nothing before.
  AnimatedTransform late, first;
  late.createChannels();
  first.createChannels();
  late.setKeysFromTRS(10, t10, r, flat);
  // The X scale passed in is 1, yet its key prints as 0: a zero on the Y axis is enough to bring
  // this one down too.
  EXPECT_EQ(keysOf(late, 6), "9:1:0 10:0:2 ");
  first.setKeysFromTRS(0, t10, r, flat);
  EXPECT_EQ(keysOf(first, 6), "0:0:2 ");
}

TEST(AnimatedTransform, RotationsStayContinuous) {
  AnimatedTransform transform;
  transform.createChannels();
  const double t[3] = {0, 0, 0}, s[3] = {1, 1, 1}, a[3] = {350, 0, 0}, b[3] = {10, 0, 0};
  transform.setKeysFromTRS(0, t, a, s);
  transform.setKeysFromTRS(1, t, b, s);
  // 10 degrees is stored as 10 + 360 = 370, so the step from 350 is 20 forwards rather than 340
  // back.
  EXPECT_EQ(transform.channels[3]->keys.getKeyFrame(1).value, 370.0);
}

TEST(AnimatedTransform, BindsByNameInASet) {
  orvo::SmartReference<orvo::AnimatedPropertySet> set(new orvo::AnimatedPropertySet());
  AnimatedTransform created, found, partial;
  EXPECT_TRUE(created.bindChannels(set, true));
  EXPECT_EQ(set->getAnimatedPropertyCount(), 9u);
  EXPECT_TRUE(found.bindChannels(set, false));
  EXPECT_EQ(found.channels[4], created.channels[4]);
  orvo::SmartReference<orvo::AnimatedPropertySet> empty(new orvo::AnimatedPropertySet());
  EXPECT_FALSE(partial.bindChannels(empty, false));
  double out[3] = {9, 9, 9};
  // With no channels bound the call returns false but still replaces the 9 with a neutral scale of
  // 1.
  EXPECT_FALSE(partial.getScaleAtFrame(0, out, true));
  EXPECT_EQ(out[0], 1.0);
}

TEST(AnimatedTransform, FrameCacheSamplingAtTheEdges) {
  AnimatedTransform transform;
  const uint32_t n = 10;
  transform.buildFrameCache({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, n);
  for (uint32_t f = 0; f < n; ++f) {
    orvo::matrix m = orvo::matrix::identity();
    m.m[12] = float(f);
    ASSERT_TRUE(transform.setMatrixAtFrameIndex(f, m));
  }
  EXPECT_EQ(transform.getMatrixAtFrame(2.0f, false).m[12], 2.0f);
  // Past either end the track holds that end; between its own frames it never reaches beyond
  // them: frames 0, 0, 1, 2 at 0.5 and 7, 8, 9, 9 at 8.5, with or without loop (the last frame
  // is never blended into the first).
  for (bool loop : {false, true}) {
    EXPECT_EQ(transform.getMatrixAtFrame(float(n), loop).m[12], 9.0f);
    EXPECT_EQ(transform.getMatrixAtFrame(float(n) + 7.5f, loop).m[12], 9.0f);
    EXPECT_EQ(transform.getMatrixAtFrame(-3.25f, loop).m[12], 0.0f);
    // Halfway, the Catmull-Rom weights are -1/16, 9/16, 9/16, -1/16, which gives (0 + 0 + 9 - 2) /
    // 16 = 0.4375.
    EXPECT_NEAR(transform.getMatrixAtFrame(0.5f, loop).m[12], 0.4375f, 1e-6);
    // The same weights give (-7 + 72 + 81 - 9) / 16 = 8.5625.
    EXPECT_NEAR(transform.getMatrixAtFrame(n - 1.5f, loop).m[12], 8.5625f, 1e-6);
    EXPECT_EQ(transform.getMatrixAtFrame(n - 0.5f, loop).m[12], 9.0f);
  }
  // Infinity does not count as past the end, which would give 9; it yields offset 0 like NaN and a
  // huge negative time.
  for (float bad : {std::nanf(""), INFINITY, -1e30f}) EXPECT_EQ(transform.getMatrixAtFrame(bad, false).m[12], 0.0f);

  // Frame 3 now points at a matrix that a cache of 10 does not have, so the result has offset 0
  // instead of the 3 stored above.
  transform.frameMatrixIndex[3] = 99;
  kvtest::LogWatch log;
  EXPECT_EQ(transform.getMatrixAtFrameIndex(3).m[12], 0.0f);
  EXPECT_TRUE(log.contains("matrixIndex 99 exceeds max 10"));
  EXPECT_FALSE(transform.setMatrixAtFrameIndex(42, orvo::matrix::identity()));
  EXPECT_TRUE(log.contains("!getRuntimeFrameCache(42)"));
}

TEST(AnimatedTransform, AimTurnsMinusZTowardTheTarget) {
  struct Case {
    float target[3];
    float forward[3];  // where -Z ends up
  };
  const Case cases[] = {{{0, 0, -5}, {0, 0, -1}}, {{0, 0, 5}, {0, 0, 1}}, {{3, 0, 0}, {1, 0, 0}},
                        {{0, 4, -4}, {0, 0.70710678f, -0.70710678f}}};
  for (const Case& c : cases) {
    orvo::matrix m = orvo::matrix::identity();
    orvo::aimTransformAt(m, c.target);
    // Elements 8 to 10 are the Z axis; negated they give the direction faced from the origin, at
    // length 1.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(-m.m[8 + i], c.forward[i], 1e-6);
    EXPECT_NEAR(m.m[1], 0.0f, 1e-6);  // no roll: X stays level
  }
}
