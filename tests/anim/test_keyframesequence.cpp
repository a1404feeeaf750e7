/*
 * Exercises a keyframe sequence through its public calls: evaluating at a frame, setting,
 * appending, removing and resampling keys, and storing them in packed and block form. Sequences
 * are mostly built through the local helper, and results are compared with worked numbers, with a
 * second sequence built another way, or byte by byte with the source keys. The byte comparisons
 * rely on a key filling 32 bytes with no padding. Where a call should report a problem, a log
 * watch is opened before it, and the test then looks for the message text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "anim/keyframesequence.h"
#include "animtestutil.h"

using orvo::KeyFrame;
using orvo::KeyFrameSequence;

namespace {

// Keys are listed as frame, value, mode, while setKeyFrame takes the value first. Weights cannot
// be given here, so new keys get the default of 1.0.
KeyFrameSequence make(std::initializer_list<std::tuple<uint32_t, double, int32_t>> p_keys) {
  KeyFrameSequence keys;
  for (const auto& [frame, value, mode] : p_keys) keys.setKeyFrame(value, frame, mode);
  return keys;
}

}  // namespace

TEST(KeyFrameSequence, EvaluatesTheWorkedValues) {
  struct Case {
    KeyFrameSequence keys;
    float frame;
    double expected;
  };
  // Mode 0 is linear: a quarter of the way from 0 to 8 gives 2. Mode 2 holds the left value until
  // the next key's frame. Mode 1 with equal weights eases in and out: at t = 0.25, 3t² - 2t³ =
  // 0.1875 - 0.03125 = 0.15625. Outside the keys the nearest end value holds.
  std::vector<Case> cases = {
      {make({{0, 0.0, 0}, {4, 8.0, 0}}), 1.0f, 2.0},
      {make({{0, 0.0, 0}, {4, 8.0, 0}}), -3.0f, 0.0},
      {make({{0, 0.0, 0}, {4, 8.0, 0}}), 100.0f, 8.0},
      {make({{0, 5.0, 2}, {10, 7.0, 2}}), 9.99f, 5.0},
      {make({{0, 5.0, 2}, {10, 7.0, 2}}), 10.0f, 7.0},
      {make({{0, 0.0, 1}, {10, 1.0, 1}}), 2.5f, 0.15625},
      {make({{0, 0.0, 1}, {10, 1.0, 1}}), 5.0f, 0.5},
      {make({{3, 4.5, 0}}), -100.0f, 4.5},
      // A left key of unknown mode still gives its right neighbour's value at that frame.
      {make({{0, 0.0, 7}, {10, 1.0, 0}, {20, 3.0, 0}}), 10.0f, 1.0},
  };
  for (Case& c : cases) {
    // No case expects -1, so a call that returns true without writing its result fails the
    // comparison.
    double value = -1;
    ASSERT_TRUE(c.keys.evaluate(c.frame, value)) << c.frame;
    EXPECT_DOUBLE_EQ(value, c.expected) << c.frame;
  }
}

TEST(KeyFrameSequence, GivesNoValueWithoutKeysOrInsideAnUnknownSegment) {
  KeyFrameSequence empty;
  // Must survive the three failing calls below: evaluate leaves its output alone when it returns
  // false.
  double value = 42;
  EXPECT_FALSE(empty.evaluate(0.0f, value));
  // The left key's mode governs the segment, so frame 5 has no value although the right key is
  // linear.
  KeyFrameSequence unknown = make({{0, 0.0, 7}, {10, 1.0, 0}});
  EXPECT_FALSE(unknown.evaluate(5.0f, value));
  EXPECT_FALSE(unknown.evaluate(std::nanf(""), value));
  EXPECT_EQ(value, 42);
}

TEST(KeyFrameSequence, DecreasingFramesAfterIncreasingOnesMatchAFreshSequence) {
  KeyFrameSequence keys = make({{0, 0, 1}, {10, 4, 1}, {20, -2, 0}, {30, 7, 3}, {40, 1, 1}});
  std::vector<float> frames = {35, 25, 15, 5, 1, 12, 39};
  // Walks up to the last segment first, so that any position the sequence remembers between calls
  // is stale for the lookups that follow. Those step back through the segments, then move forward
  // to 12 and jump to 39.
  for (float f : {5.f, 15.f, 25.f, 35.f}) {
    double v;
    keys.evaluate(f, v);
  }
  for (float f : frames) {
    // Different starting values, so two outputs left unwritten could not compare equal.
    double cached = 0, reference = 1;
    ASSERT_TRUE(keys.evaluate(f, cached));
    ASSERT_TRUE(make({{0, 0, 1}, {10, 4, 1}, {20, -2, 0}, {30, 7, 3}, {40, 1, 1}}).evaluate(f, reference));
    EXPECT_EQ(cached, reference) << f;
  }
}

TEST(KeyFrameSequence, UnorderedKeysNeverDivideByZeroOrGiveNaN) {
  // Keys stored without the order check: a repeated frame and a reversed pair.
  KeyFrameSequence keys;
  keys.setKeyFrame(0, 0, 1);
  keys.setKeyFrame(1, 10, 1);
  keys.setKeyFrame(2, 20, 0);
  keys.setKeyFrame(3, 30, 1);
  KeyFrame k = keys.getKeyFrame(1);
  k.frame = 0;  // zero-length segment (0, 0)
  ASSERT_TRUE(keys.overwriteKeyFrame(1, k));
  k = keys.getKeyFrame(2);
  k.frame = 25;
  ASSERT_TRUE(keys.overwriteKeyFrame(2, k));
  // The keys now stand at frames 0, 0, 25 and 30. Steps of 0.25 are exact in binary, so the sweep
  // lands precisely on each of them as well as between and outside them.
  for (float f = -1; f <= 31; f += 0.25f) {
    double v = 0;
    if (keys.evaluate(f, v)) {
      EXPECT_FALSE(std::isnan(v)) << f;
    }
  }
  double v = 0;
  // The sweep accepts a refusal at any frame; at the doubled frame 0 a value is required.
  ASSERT_TRUE(keys.evaluate(0.0f, v));
  EXPECT_FALSE(std::isnan(v));
}

TEST(KeyFrameSequence, SetKeyFrameKeepsOrderAndOnlyChangesValues) {
  KeyFrameSequence keys = make({{10, 1.0, 3}, {20, 2.0, 0}});
  // A weight other than the default marks this key, so the checks below can tell a changed value
  // from a replaced key.
  KeyFrame weighted = keys.getKeyFrame(0);
  weighted.weighIn = 0.25;
  keys.overwriteKeyFrame(0, weighted);
  EXPECT_FALSE(keys.setKeyFrame(1.0, 10, 0));  // same value
  EXPECT_TRUE(keys.setKeyFrame(5.0, 10, 0));   // value only
  // The call above passed mode 0, but on an existing key only the value is taken; mode and weights
  // stay.
  EXPECT_EQ(keys.getKeyFrame(0).lerptype, 3);
  EXPECT_EQ(keys.getKeyFrame(0).weighIn, 0.25);
  EXPECT_TRUE(keys.setKeyFrame(1.5, 15, 2));
  EXPECT_TRUE(keys.setKeyFrame(0.5, 5, 1));
  kvtest::LogWatch log;
  EXPECT_FALSE(keys.setKeyFrame(std::nan(""), 7, 1));
  EXPECT_TRUE(log.contains("Attempt to set invalid keyframe value at frame 7"));
  ASSERT_EQ(keys.getKeyFrameCount(), 4u);
  const uint32_t frames[] = {5, 10, 15, 20};
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(keys.getKeyFrame(i).frame, frames[i]);
  // Index 2 is the key inserted at frame 15, which starts with default weights rather than a
  // neighbour's.
  EXPECT_EQ(keys.getKeyFrame(2).weighOut, 1.0);
}

TEST(KeyFrameSequence, SetKeyFramesMatchesSettingEachKeyInTurn) {
  // Random sequences and random keys set on them (unordered, some on one frame, some on
  // existing keys, some with the value already there): one pass gives what key by key gives.
  uint32_t seed = 12345;
  // The state wraps modulo 2^32, where the low bits of such a generator repeat quickly, so the
  // lowest eight are dropped. The fixed seed makes a reported round number reproducible.
  auto next = [&seed](uint32_t p_range) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % p_range;
  };
  for (int round = 0; round < 200; ++round) {
    KeyFrameSequence one, many;
    // Steps of 1 to 6 keep the frames strictly increasing, which appendKeyFrame requires.
    for (uint32_t frame = next(4); frame < 60; frame += 1 + next(6)) {
      KeyFrame key;
      key.value = double(next(5));
      key.lerptype = int32_t(next(4));
      key.frame = frame;
      key.weighIn = 0.5 + double(next(3));
      key.weighOut = 0.25;
      one.appendKeyFrame(key);
    }
    many = one;
    // May be empty; then nothing changes and setKeyFrames must return false.
    std::vector<KeyFrame> given(next(12));
    for (KeyFrame& key : given) {
      key.value = double(next(5));
      key.lerptype = int32_t(next(4));
      key.frame = next(70);
      // No existing key has weight 7, and setKeyFrame is never given one, so a batch call that
      // copied the weights would show up in the byte comparison.
      key.weighIn = key.weighOut = 7.0;
    }
    bool changed = false;
    // The call stands left of the || so that it runs for each key; the other way round, the first
    // change would skip the rest.
    for (const KeyFrame& key : given) changed = one.setKeyFrame(key.value, key.frame, key.lerptype) || changed;
    EXPECT_EQ(many.setKeyFrames(given), changed) << "round " << round;
    ASSERT_EQ(many.getKeyFrameCount(), one.getKeyFrameCount()) << "round " << round;
    EXPECT_EQ(std::memcmp(many.keys(), one.keys(), sizeof(KeyFrame) * one.getKeyFrameCount()), 0) << "round " << round;
  }
}

TEST(KeyFrameSequence, AppendRemoveAndCollapse) {
  // The middle value differs by only 1e-10, which collapseIfConstant below must still treat as
  // constant.
  KeyFrameSequence keys = make({{0, 1.0, 0}, {5, 1.0 + 1e-10, 0}, {9, 1.0, 0}});
  KeyFrame same = keys.getKeyFrame(2);
  kvtest::LogWatch log;
  EXPECT_FALSE(keys.appendKeyFrame(same));
  EXPECT_TRUE(log.contains("dropping keyframe - 9 out of order, expected > 9"));
  // A start index equal to the key count is accepted and removes nothing; one beyond it is
  // refused.
  EXPECT_TRUE(keys.removeKeyFrames(3, 1));
  EXPECT_FALSE(keys.removeKeyFrames(4, 1));
  EXPECT_EQ(keys.getKeyFrameCount(), 3u);
  EXPECT_TRUE(keys.collapseIfConstant());
  EXPECT_EQ(keys.getKeyFrameCount(), 1u);
  KeyFrameSequence more = make({{0, 1, 0}, {1, 2, 0}, {2, 3, 0}});
  // The count is cut off at the end of the sequence: keys 1 and 2 go, key 0 stays.
  EXPECT_TRUE(more.removeKeyFrames(1, 100));
  EXPECT_EQ(more.getKeyFrameCount(), 1u);
}

TEST(KeyFrameSequence, ResamplesIntoSplineKeysFromFrameZero) {
  KeyFrameSequence keys = make({{0, 0, 0}, {10, 10, 0}});
  KeyFrameSequence out;
  // Samples source frames 5 to 9 and renumbers them from 0, so output key i holds the source's
  // value at frame 5 + i.
  ASSERT_TRUE(keys.resampleRange(out, 5, 5));
  ASSERT_EQ(out.getKeyFrameCount(), 5u);
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(out.getKeyFrame(i).frame, i);
    EXPECT_EQ(out.getKeyFrame(i).lerptype, 1);
    EXPECT_NEAR(out.getKeyFrame(i).value, 5.0 + i, 1e-6);  // linear in single precision
  }
  KeyFrameSequence flat = make({{0, 3, 0}});
  // The output still holds five keys here, so a count of 1 shows that they are replaced and that a
  // constant result shrinks to one key.
  flat.resampleRange(out, 5, 5);
  EXPECT_EQ(out.getKeyFrameCount(), 1u);
}

TEST(KeyFrameSequence, PackedFormRoundTripsAndRefusesShortOrWrappingBuffers) {
  KeyFrameSequence keys = make({{0, 1.5, 0}, {7, -2.0, 3}});
  std::vector<uint8_t> bytes(keys.getPackedSize());
  // A 4-byte count and two keys of 32 bytes.
  ASSERT_EQ(bytes.size(), 68u);
  ASSERT_TRUE(keys.packData(bytes.data(), bytes.size()));
  kvtest::LogWatch log;
  EXPECT_FALSE(keys.packData(bytes.data(), bytes.size() - 1));
  EXPECT_TRUE(log.contains("KeyFrameSequence::packData - offset 4 expectedSize 67"));

  KeyFrameSequence back;
  ASSERT_TRUE(back.unPackData(bytes.data(), bytes.size()));
  ASSERT_EQ(back.getKeyFrameCount(), 2u);
  EXPECT_EQ(std::memcmp(back.keys(), keys.keys(), 64), 0);
  EXPECT_FALSE(back.unPackData(bytes.data(), bytes.size() - 1));
  EXPECT_EQ(back.getKeyFrameCount(), 2u);  // unchanged
  // Too short to hold even the count: this reads as an empty sequence and clears the keys, unlike
  // the truncated buffer above.
  EXPECT_TRUE(back.unPackData(bytes.data(), 3));
  EXPECT_EQ(back.getKeyFrameCount(), 0u);
  // 32 x 0x08000000 wraps to 0 in 32 bits: still refused.
  const uint8_t wrapping[8] = {0x00, 0x00, 0x00, 0x08, 0, 0, 0, 0};
  EXPECT_FALSE(back.unPackData(wrapping, sizeof(wrapping)));
}

TEST(KeyFrameSequence, BlocksRoundTripAndMissingKeysAreReported) {
  KeyFrameSequence keys = make({{0, 1.0, 0}, {4, 2.0, 1}, {9, 3.0, 3}});
  KeyFrameSequence back;
  kvtest::roundTrip([&](orvo::Serializer& s) { keys.write(s); }, [&](orvo::Serializer& s) { back.read(s); });
  ASSERT_EQ(back.getKeyFrameCount(), 3u);
  EXPECT_EQ(std::memcmp(back.keys(), keys.keys(), 96), 0);

  // "numKFs" says 3 but only two "kfval" blocks follow.
  kvtest::LogWatch log;
  kvtest::roundTrip(
      [&](orvo::Serializer& s) {
        orvo::Serializer::WriteBlock header("KFData", s);
        header.addU32("numKFs", 3);
        // The header block is closed first, so the key blocks follow it instead of nesting inside
        // it.
        header.finish();
        KeyFrameSequence two = make({{0, 1.0, 0}, {4, 2.0, 1}});
        for (uint32_t i = 0; i < 2; ++i) {
          // Both weights are left out, and the reader must fill in 1.0.
          orvo::Serializer::WriteBlock block("kfval", s);
          KeyFrame key = two.getKeyFrame(i);
          block.addBytes("value", &key.value, 8);
          block.addU32("frame", key.frame);
          block.addI32("lerptype", key.lerptype);
          block.finish();
        }
      },
      [&](orvo::Serializer& s) { back.read(s); });
  // The sequence held three keys from the first round trip, so reading replaces them. The index in
  // the message counts from 0.
  EXPECT_EQ(back.getKeyFrameCount(), 2u);
  EXPECT_TRUE(log.contains("ERROR in KeyFrameSequence::read - Missing expected keyframe 2 of 3"));
  EXPECT_EQ(back.getKeyFrame(1).weighIn, 1.0);
}

TEST(KeyFrameSequence, KeysStoredOutOfOrderReadBackInOrderTheLastOfAFrameKept) {
  // A damaged file: frames 25, 20, 20, 5. Every search and edit of the curve editor expects
  // strictly increasing frames; unordered keys could be neither selected nor moved.
  const KeyFrame stored[] = {{1.0, 1, 25, 1.0, 1.0}, {2.0, 0, 20, 1.0, 1.0}, {3.0, 3, 20, 0.5, 0.25}, {4.0, 2, 5, 1.0, 1.0}};
  kvtest::LogWatch log;
  KeyFrameSequence back;
  kvtest::roundTrip(
      [&](orvo::Serializer& s) {
        orvo::Serializer::WriteBlock header("KFData", s);
        header.addU32("numKFs", 4);
        header.finish();
        for (const KeyFrame& key : stored) {
          orvo::Serializer::WriteBlock block("kfval", s);
          block.addBytes("value", &key.value, 8);
          block.addU32("frame", key.frame);
          block.addI32("lerptype", key.lerptype);
          block.addBytes("weighIn", &key.weighIn, 8);
          block.addBytes("weighOut", &key.weighOut, 8);
          block.finish();
        }
      },
      [&](orvo::Serializer& s) { back.read(s); });
  const auto frames = [](const KeyFrameSequence& p_keys) {
    std::vector<uint32_t> f;
    for (uint32_t i = 0; i < p_keys.getKeyFrameCount(); ++i) f.push_back(p_keys.getKeyFrame(i).frame);
    return f;
  };
  EXPECT_EQ(frames(back), (std::vector<uint32_t>{5, 20, 25}));
  // Of the two keys at frame 20 the later one wins whole, with its own value, mode and weights.
  EXPECT_EQ(back.getKeyFrame(1).value, 3.0);
  EXPECT_EQ(back.getKeyFrame(1).lerptype, 3);
  EXPECT_EQ(back.getKeyFrame(1).weighOut, 0.25);
  EXPECT_TRUE(log.contains("keyframes read out of frame order"));

  // The packed layout is the count followed by the raw keys, so the same disorder can be fed to
  // the other reader, which must repair it identically.
  std::vector<uint8_t> packed(4 + sizeof(stored));
  const uint32_t count = 4;
  std::memcpy(packed.data(), &count, 4);
  std::memcpy(packed.data() + 4, stored, sizeof(stored));
  KeyFrameSequence unpacked;
  ASSERT_TRUE(unpacked.unPackData(packed.data(), packed.size()));
  EXPECT_EQ(frames(unpacked), (std::vector<uint32_t>{5, 20, 25}));
  EXPECT_EQ(std::memcmp(unpacked.keys(), back.keys(), 96), 0);
}
