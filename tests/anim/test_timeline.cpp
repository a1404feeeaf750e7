// The scene clock: playback steps at the range ends, frame rounding, the range operations,
// the sequence-shape setters with their corrections, and the stored block.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "anim/animatedproperty.h"
#include "anim/animatedpropertyset.h"
#include "anim/timeline.h"
#include "core/actionnames.h"
#include "core/memorystream.h"
#include "core/serializer.h"

namespace orvo {
namespace {

class Clock : public ::testing::Test {
 protected:
  void SetUp() override {
    setPendingActionName("");
    takePendingActionName();
    takeDeferredHistoryCommit();
  }
  Timeline timeline;
};

TEST_F(Clock, NewTimelineHasTheDefaults) {
  EXPECT_EQ(timeline.fps, 30.0f);
  EXPECT_EQ(timeline.frameCount, 300u);
  EXPECT_EQ(timeline.length, 10.0f);
  EXPECT_EQ(timeline.selectedStart, 0u);
  EXPECT_EQ(timeline.selectedEnd, 299u);
  EXPECT_TRUE(timeline.loop && timeline.snapToFrame && timeline.changed);
  EXPECT_FALSE(timeline.playing || timeline.lockToFrame);
  EXPECT_EQ(timeline.getCurrentTime(), 0.0f);
  EXPECT_EQ(nextActionName(), "") << "frame 0 again names no undo step";
}

TEST_F(Clock, PlaybackAtTheRangeEndStopsOrWraps) {
  timeline.loop = false;
  timeline.time = 9.99f;
  timeline.playing = true;
  EXPECT_TRUE(timeline.advance(0.05f));
  EXPECT_FALSE(timeline.playing);
  EXPECT_EQ(timeline.time, 10.0f);
  EXPECT_EQ(timeline.frame, 300u);
  EXPECT_TRUE(takeDeferredHistoryCommit()) << "stopping asks for the held-back undo step";

  timeline.loop = true;
  timeline.time = 9.99f;
  timeline.playing = true;
  EXPECT_FALSE(timeline.advance(0.05f));
  EXPECT_TRUE(timeline.playing);
  EXPECT_EQ(timeline.time, 0.0f);

  // Landing exactly on the end is not past it: no wrap, frame = end + 1 until the next step.
  const float end = 300.0f / 30.0f;
  timeline.time = end - 1.0f / 30.0f;
  timeline.advance(end - timeline.time);
  EXPECT_TRUE(timeline.playing);
  EXPECT_EQ(timeline.time, end);
  EXPECT_EQ(timeline.frame, 300u);

  timeline.speed = -1.0f;
  timeline.loop = false;
  timeline.time = 0.01f;
  EXPECT_TRUE(timeline.advance(0.05f));
  EXPECT_EQ(timeline.time, 0.0f);
}

TEST_F(Clock, OnlyShortForwardStepsPlayContinuousTimes) {
  timeline.playing = true;
  timeline.time = 1.0f;
  timeline.advance(0.01f);
  EXPECT_FALSE(timeline.snapToFrame);
  EXPECT_FLOAT_EQ(timeline.getCurrentTime(), 1.01f);
  for (float step : {0.05f, 0.0f}) {
    timeline.snapToFrame = false;
    timeline.advance(step);
    EXPECT_TRUE(timeline.snapToFrame) << step;
  }
  timeline.time = 0.0f;
  timeline.snapToFrame = false;
  timeline.advance(1.0f / 30.0f);
  EXPECT_TRUE(timeline.snapToFrame) << "a whole frame period";
  timeline.speed = -1.0f;
  timeline.snapToFrame = false;
  timeline.advance(0.01f);
  EXPECT_TRUE(timeline.snapToFrame) << "backwards plays whole frames";
  {
    Timeline::ScopedSnapClear clear(timeline);
    EXPECT_FALSE(timeline.snapToFrame);
  }
  EXPECT_TRUE(timeline.snapToFrame);
}

// Far into a long sequence a frame's step is finer than a float time (1/32 s at frame 10^7 at
// 30 fps, 1/4 s at frame 10^8): a second of 60 Hz steps still plays 30 frames there, forwards and
// backwards, as it does at the start; a step cut off at the range's end still stops on it.
TEST_F(Clock, PlaybackKeepsItsRateFarIntoALongSequence) {
  timeline.setFrameCount(400000000u);
  for (uint32_t from : {0u, 10000000u, 100000000u, 300000000u}) {
    for (float speed : {1.0f, -1.0f}) {
      timeline.speed = speed;
      timeline.setCurrentFrame(from + 100u);
      timeline.playing = true;
      for (int i = 0; i < 60; ++i) timeline.advance(1.0f / 60.0f);
      const int64_t moved = int64_t(timeline.frame) - int64_t(from + 100u);
      EXPECT_NEAR(double(moved), 30.0 * speed, 1.0) << "from frame " << from << " at speed " << speed;
      EXPECT_NEAR(double(timeline.getCurrentTime()), (double(from) + 100.0 + double(moved)) / 30.0,
                  double(timeline.getCurrentTime()) * 1e-7 + 1e-3);
      const uint32_t shown = timeline.frame;
      timeline.setPlaying(false);
      EXPECT_EQ(timeline.frame, shown) << "stopping keeps the frame played, from frame " << from;
    }
  }
  timeline.speed = 1.0f;
  timeline.loop = false;
  timeline.setCurrentFrame(399999990u);
  timeline.playing = true;
  for (int i = 0; i < 120 && timeline.playing; ++i) timeline.advance(1.0f / 60.0f);
  EXPECT_FALSE(timeline.playing);
  EXPECT_EQ(timeline.frame, 400000000u);
}

TEST_F(Clock, FrameRoundingTakesHalfFramesDown) {
  EXPECT_EQ(Timeline::roundFrame(2.5f, 1.0f), 2u);
  EXPECT_EQ(Timeline::roundFrame(2.51f, 1.0f), 3u);
  EXPECT_EQ(Timeline::roundFrame(-1.0f, 30.0f), 0u);
  EXPECT_EQ(Timeline::roundFrame(std::numeric_limits<float>::quiet_NaN(), 30.0f), 0u);
  EXPECT_EQ(timeline.frameAtTime(100.0f, true), 299u);
  EXPECT_EQ(timeline.frameAtTime(100.0f, false), 3000u);
}

// Animation is evaluated at time x fps. The time of frame f must give f back exactly at every
// rate, also where 1/fps rounds down in single precision (25, 50, 31, ...): a step key at f
// would otherwise take effect at f + 1 (25 x (1/25 x 5) is 4.9999995).
TEST_F(Clock, AFramesOwnTimeEvaluatesAtThatFrame) {
  for (float fps : {25.0f, 50.0f, 100.0f, 31.0f, 24.0f, 30.0f, 29.97f, 23.976f, 0.5f, 1000.0f}) {
    timeline.fps = fps;
    uint32_t wrong = 0, first = 0;
    for (uint32_t f = 0; f <= 200000; ++f) {
      if (Timeline::framePosition(timeline.frameTime(f), fps) != float(f) && wrong++ == 0) first = f;
    }
    EXPECT_EQ(wrong, 0u) << fps << " fps, first at frame " << first;
  }
  // Times between frames keep their fraction; nothing that is not a number becomes one.
  EXPECT_FLOAT_EQ(Timeline::framePosition(0.1f, 25.0f), 2.5f);
  EXPECT_FLOAT_EQ(Timeline::framePosition(1.0f / 60.0f, 30.0f), 0.5f);
  EXPECT_FLOAT_EQ(Timeline::framePosition(-0.2f, 25.0f), -5.0f);
  EXPECT_TRUE(std::isnan(Timeline::framePosition(std::numeric_limits<float>::quiet_NaN(), 25.0f)));
  EXPECT_TRUE(std::isinf(Timeline::framePosition(std::numeric_limits<float>::infinity(), 25.0f)));
}

TEST_F(Clock, FrameChangesNameTheUndoStep) {
  timeline.changed = false;
  timeline.setCurrentFrame(0);
  EXPECT_TRUE(timeline.changed);
  EXPECT_EQ(nextActionName(), "");
  timeline.setCurrentFrame(12);
  EXPECT_EQ(nextActionName(), "Change Frame");
  EXPECT_FLOAT_EQ(timeline.time, 12.0f / 30.0f);
  // Stepping wraps in the range with loop and clamps without.
  timeline.selectedStart = 10;
  timeline.selectedEnd = 20;
  timeline.setCurrentFrame(20);
  timeline.stepFrame(1);
  EXPECT_EQ(timeline.frame, 10u);
  timeline.loop = false;
  timeline.setCurrentFrame(20);
  timeline.stepFrame(1);
  EXPECT_EQ(timeline.frame, 20u);
}

TEST_F(Clock, RangeOperations) {
  timeline.selectedStart = 10;
  timeline.selectedEnd = 20;
  EXPECT_FALSE(timeline.setSelectedEndFrameIndex(300));
  EXPECT_FALSE(timeline.setSelectedEndFrameIndex(10));
  EXPECT_FALSE(timeline.setSelectedStartFrameIndex(20));
  EXPECT_EQ(timeline.selectedStart, 10u);
  EXPECT_EQ(timeline.selectedEnd, 20u);

  struct Case {
    int32_t shift;
    uint32_t start, end;
  };
  for (const Case& c : {Case{50, 60, 70}, Case{-50, 0, 10}, Case{400, 289, 299}}) {
    timeline.selectedStart = 10;
    timeline.selectedEnd = 20;
    timeline.shiftSelection(c.shift);
    EXPECT_EQ(timeline.selectedStart, c.start) << c.shift;
    EXPECT_EQ(timeline.selectedEnd, c.end) << c.shift;
  }
  timeline.selectedStart = 10;
  timeline.selectedEnd = 20;
  timeline.growSelection(-100);
  EXPECT_EQ(timeline.selectedStart, 15u);
  EXPECT_EQ(timeline.selectedEnd, 16u);
}

TEST_F(Clock, FrameCountKeepsTheRangeAndAtLeastOneFrame) {
  struct Case {
    uint32_t frames, start, end, wantStart, wantEnd;
  };
  const Case cases[] = {{100, 0, 199, 0, 99},  {100, 0, 299, 0, 99},   {100, 150, 160, 0, 99},
                        {400, 0, 299, 0, 399}, {400, 0, 199, 0, 199}, {0, 0, 299, 0, 0}};
  for (const Case& c : cases) {
    Timeline t;
    t.selectedStart = c.start;
    t.selectedEnd = c.end;
    t.setFrameCount(c.frames);
    EXPECT_EQ(t.frameCount, std::max<uint32_t>(c.frames, 1)) << c.frames << " " << c.end;
    EXPECT_EQ(t.selectedStart, c.wantStart) << c.frames << " " << c.end;
    EXPECT_EQ(t.selectedEnd, c.wantEnd) << c.frames << " " << c.end;
    EXPECT_FLOAT_EQ(t.length, float(t.frameCount) / 30.0f);
  }
  // A rate change that scales a short range below two frames keeps a valid one.
  Timeline t;
  t.selectedStart = 0;
  t.selectedEnd = 1;
  ASSERT_TRUE(t.setFrameRate(1.0f));
  EXPECT_EQ(t.frameCount, 10u);
  EXPECT_EQ(t.selectedStart, 0u);
  EXPECT_EQ(t.selectedEnd, 1u);
  ASSERT_TRUE(t.setFrameRate(0.01f));
  EXPECT_EQ(t.frameCount, 1u);
  EXPECT_EQ(t.selectedEnd, 0u);
  EXPECT_FALSE(t.setFrameRate(0.0f));
  EXPECT_FALSE(t.setLength(-1.0f));
  ASSERT_TRUE(t.setLength(0.0f));
  EXPECT_EQ(t.frameCount, 1u);

  // A rate that would count more frames than a signed 32-bit number holds is refused, so that
  // the sequence and a change back keep their frames; one that reaches that count is taken.
  Timeline longer;
  longer.setFrameCount(10000000);
  EXPECT_FALSE(longer.setFrameRate(1000000.0f));
  EXPECT_EQ(longer.frameCount, 10000000u);
  EXPECT_FLOAT_EQ(longer.fps, 30.0f);
  EXPECT_EQ(longer.selectedEnd, 9999999u);
  ASSERT_TRUE(longer.setFrameRate(300.0f));
  ASSERT_TRUE(longer.setFrameRate(30.0f));
  EXPECT_EQ(longer.frameCount, 10000000u);
  Timeline edge;
  edge.setFrameCount(2147483647u / 2u);
  ASSERT_TRUE(edge.setFrameRate(60.0f));
  EXPECT_EQ(edge.frameCount, 2147483646u);
}

TEST_F(Clock, SetTimeWrapsAndClamps) {
  timeline.setTime(12.5f, true);
  EXPECT_FLOAT_EQ(timeline.time, 2.5f);
  timeline.setTime(-2.5f, true);
  EXPECT_FLOAT_EQ(timeline.time, 7.5f);
  timeline.setTime(12.5f, false);
  EXPECT_EQ(timeline.time, 10.0f);
  timeline.length = 0.0f;
  timeline.setTime(3.0f, true);
  EXPECT_EQ(timeline.time, 0.0f) << "nothing to wrap over: clamped";
  timeline.length = 10.0f;
  timeline.setTime(1e30f, true);  // must not loop for ever
  EXPECT_GE(timeline.time, 0.0f);
  EXPECT_LE(timeline.time, 10.0f);
}

TEST_F(Clock, PlayRestartsAtTheRangeAndStopSnapsToAFrame) {
  timeline.selectedStart = 10;
  timeline.selectedEnd = 20;
  timeline.setCurrentFrame(25);
  timeline.setPlaying(true);
  EXPECT_EQ(timeline.frame, 10u);
  takePendingActionName();
  timeline.time = 0.51f;  // frame 15.3
  timeline.setPlaying(false);
  EXPECT_EQ(timeline.frame, 15u);
  EXPECT_EQ(nextActionName(), "Change Frame");
}

// Merging on a retime keeps one key per frame: the first key's mode, the last key's value.
TEST(KeyResampling, DeleteOverlapsMergesKeysThatLandOnOneFrame) {
  AnimatedPropertySet set;
  float value = 0.0f;
  ASSERT_TRUE(set.registerAnimatedProperty("v", &value, nullptr, "V", -10.0f, 10.0f));
  KeyFrameSequence& keys = set.getAnimatedProperty(0)->keys;
  keys.setKeyFrame(1.0, 10, KEYFRAME_STEP);
  keys.setKeyFrame(2.0, 11, KEYFRAME_LINEAR);
  set.resampleKeyFrames(15.0f, 0.5f, false);
  ASSERT_EQ(keys.getKeyFrameCount(), 2u);
  EXPECT_EQ(keys.keys()[0].frame, 5u);
  EXPECT_EQ(keys.keys()[1].frame, 6u) << "kept, on the next frame";
  keys.clear();
  keys.setKeyFrame(1.0, 10, KEYFRAME_STEP);
  keys.setKeyFrame(2.0, 11, KEYFRAME_LINEAR);
  set.resampleKeyFrames(15.0f, 0.5f, true);
  ASSERT_EQ(keys.getKeyFrameCount(), 1u);
  EXPECT_EQ(keys.keys()[0].frame, 5u);
  EXPECT_EQ(keys.keys()[0].value, 2.0);
  EXPECT_EQ(keys.keys()[0].lerptype, KEYFRAME_STEP);
}

// Writes the block and reads it back into r_read, as a scene file carries it.
bool roundTrip(const Timeline& p_written, Timeline& r_read) {
  MemoryWriteStream out(1024, 1024);
  {
    Serializer writer(&out);
    if (!p_written.write(writer)) return false;
  }
  MemoryReadStream in(out.data(), out.size());
  Serializer reader(&in);
  r_read.read(reader);
  return true;
}

// The block as a reader of the file sees it, and hostile values it must survive.
TEST(TimelineBlock, RoundTripsAndRepairsWhatItCannotUse) {
  Timeline written;
  written.fps = 24.0f;
  written.setFrameCount(48);
  written.selectedStart = 5;
  written.selectedEnd = 40;
  written.speed = -2.0f;
  written.loop = false;
  written.setCurrentFrame(7);
  Timeline read;
  read.changed = false;
  ASSERT_TRUE(roundTrip(written, read));
  EXPECT_EQ(read.fps, 24.0f);
  EXPECT_EQ(read.frameCount, 48u);
  EXPECT_EQ(read.selectedStart, 5u);
  EXPECT_EQ(read.selectedEnd, 40u);
  EXPECT_EQ(read.speed, -2.0f);
  EXPECT_FALSE(read.loop);
  EXPECT_EQ(read.frame, 7u);
  EXPECT_TRUE(read.changed);

  // A current frame past the frame count (a file edited by hand) comes back on the last frame.
  written.frame = 500;
  written.time = 500.0f / 24.0f;
  Timeline clamped;
  ASSERT_TRUE(roundTrip(written, clamped));
  EXPECT_EQ(clamped.frame, 47u);
  EXPECT_FLOAT_EQ(clamped.time, 47.0f / 24.0f);
}

}  // namespace
}  // namespace orvo
