/*
 * Tests a property that binds keyframes to a variable: conversion to the variable's type,
 * playback, keying after edits, and the packed and block forms. The variable, the last stored
 * value and the keys are checked against one another, as playback and keying move values between
 * them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "anim/animatedproperty.h"
#include "animtestutil.h"

using orvo::AnimatedPropertyScalar;

TEST(AnimatedProperty, ConvertsAtTheBoundTypes) {
  const double nan = std::nan("");
  struct IntCase {
    double in;
    int32_t out;
  };
  // Fractions are cut toward zero, values out of range stop at the type's limits and NaN gives 0.
  // Starting from 5 shows that a value was really written.
  for (IntCase c : std::vector<IntCase>{{-2.7, -2}, {2.9, 2}, {1e12, INT32_MAX}, {-1e12, INT32_MIN}, {nan, 0}}) {
    int32_t v = 5;
    AnimatedPropertyScalar<int32_t>(&v).set(c.in);
    EXPECT_EQ(v, c.out) << c.in;
  }
  struct UintCase {
    double in;
    uint32_t out;
  };
  for (UintCase c : std::vector<UintCase>{{7.9, 7}, {-1.0, 0}, {1e20, UINT32_MAX}, {nan, 0}}) {
    uint32_t v = 5;
    AnimatedPropertyScalar<uint32_t>(&v).set(c.in);
    EXPECT_EQ(v, c.out) << c.in;
  }
  bool b = false;
  AnimatedPropertyScalar<bool> flag(&b);
  flag.set(0.5);
  // Any non-zero number sets the flag, and it reads back as 1.0, not as the 0.5 that went in.
  EXPECT_EQ(flag.get(), 1.0);
  flag.set(nan);
  EXPECT_TRUE(b);
  flag.set(0.0);
  EXPECT_FALSE(b);
  float f = 0;
  AnimatedPropertyScalar<float>(&f).set(0.1);
  EXPECT_EQ(f, 0.1f);
}

TEST(AnimatedProperty, ApplyAndValueAtFallBackToTheVariable) {
  float f = 3.0f;
  AnimatedPropertyScalar<float> p(&f);
  // Without keys nothing is applied, but lastValue still takes the variable's value.
  EXPECT_FALSE(p.applyAtFrame(5.0f));
  EXPECT_EQ(p.lastValue, 3.0);
  // The arguments are value, frame and mode.
  p.keys.setKeyFrame(1.0, 0, 7);  // unknown mode: no value inside the segment
  p.keys.setKeyFrame(2.0, 10, 0);
  EXPECT_EQ(p.valueAt(5.0f), 3.0);
  EXPECT_TRUE(p.applyAtFrame(10.0f));
  EXPECT_EQ(f, 2.0f);
  EXPECT_EQ(p.lastValue, 2.0);
}

TEST(AnimatedProperty, KeyingComparesWithTheTolerance) {
  float f = 1.0f;
  AnimatedPropertyScalar<float> p(&f);
  p.storeLastValue();
  p.lastValue = f - p.tolerance;  // a change of exactly the tolerance
  // Keying needs a change larger than the tolerance, unless the second argument forces a key.
  EXPECT_FALSE(p.keyIfChanged(4, false));
  EXPECT_TRUE(p.keyIfChanged(4, true));
  EXPECT_EQ(p.keys.getKeyFrameCount(), 1u);
  EXPECT_EQ(p.keys.getKeyFrame(0).lerptype, 1);
  // updateKeyAtFrame accepts exactly the tolerance; without a key it still refreshes.
  f = 2.0f;
  p.lastValue = f - p.tolerance;
  EXPECT_FALSE(p.updateKeyAtFrame(5));
  EXPECT_EQ(p.lastValue, 2.0);
  // The refused update above already refreshed lastValue, so a difference has to be made again
  // before the key at frame 4 can take 2.0.
  p.lastValue = 0;
  EXPECT_TRUE(p.updateKeyAtFrame(4));
  EXPECT_EQ(p.keys.getKeyFrame(0).value, 2.0);
  // A lock outranks even the forced call.
  p.locked = 1;
  f = 9.0f;
  EXPECT_FALSE(p.keyIfChanged(8, true));
  EXPECT_FALSE(p.updateKeyAtFrame(4));
}

TEST(AnimatedProperty, PackedFormRoundTripsAndShortBuffersFail) {
  float f = 0;
  AnimatedPropertyScalar<float> p(&f);
  p.setSelected(1);
  p.keys.setKeyFrame(1.0, 2, 3);
  p.keys.setKeyFrame(-4.0, 6, 1);
  std::vector<uint8_t> bytes(p.getPackedSize());
  // Five bytes come before the keys, which leaves 64 bytes for two keys of 32 each.
  ASSERT_EQ(bytes.size(), 69u);
  ASSERT_TRUE(p.packData(bytes.data(), bytes.size()));
  EXPECT_EQ(bytes[0], 1);
  // A size of 0 is not refused as too short.
  EXPECT_TRUE(p.packData(bytes.data(), 0));

  float g = 0;
  AnimatedPropertyScalar<float> q(&g);
  ASSERT_TRUE(q.unPackData(bytes.data(), bytes.size()));
  EXPECT_EQ(q.selected(), 1);
  ASSERT_EQ(q.keys.getKeyFrameCount(), 2u);
  EXPECT_EQ(q.keys.getKeyFrame(1).value, -4.0);
  kvtest::LogWatch log;
  // Three bytes cannot hold the five in front of the keys. The failed call also drops the two keys
  // read before, so the property ends up empty and not in its former state.
  EXPECT_FALSE(q.unPackData(bytes.data(), 3));
  EXPECT_EQ(q.keys.getKeyFrameCount(), 0u);
  EXPECT_TRUE(log.contains("AnimatedProperty::unPackData - offset 5 > maxSize 3"));
}

TEST(AnimatedProperty, BlocksCarryTheSelectionAndKeys) {
  float f = 0, g = 0;
  AnimatedPropertyScalar<float> p(&f), q(&g);
  p.setSelected(1);
  p.keys.setKeyFrame(2.5, 3, 1);
  kvtest::roundTrip([&](orvo::Serializer& s) { p.write(s); }, [&](orvo::Serializer& s) { q.read(s); });
  EXPECT_EQ(q.selected(), 1);
  ASSERT_EQ(q.keys.getKeyFrameCount(), 1u);
  EXPECT_EQ(q.keys.getKeyFrame(0).value, 2.5);
}
