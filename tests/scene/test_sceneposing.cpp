/*
 * Checks the conversions from seconds to frames and between field of view and focal length, and
 * that 30 replaces a missing or unusable frame rate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "anim/timeline.h"
#include "scene/sceneposing.h"

using namespace orvo;

TEST(ScenePosing, FrameAtTimeRoundsAboveOneHalfAndSaturates) {
  // At 30 fps, 0.0175 s is 0.525 frames and gives 1, while 143165576.5 s is exactly 4294967295,
  // the largest uint32_t; negative and NaN times give 0.
  const struct {
    double seconds;
    float fps;
    uint32_t frame;
  } cases[] = {
      {0.0, 30.0f, 0},         {10.0, 30.0f, 300},       {1.0 / 60.0, 30.0f, 0},  // exactly one half stays
      {0.0175, 30.0f, 1},      {-2.0, 30.0f, 0},         {1e12, 30.0f, 0xFFFFFFFFu},
      {std::nan(""), 30.0f, 0}, {std::numeric_limits<double>::infinity(), 30.0f, 0xFFFFFFFFu},
      {143165576.5, 30.0f, 0xFFFFFFFFu},
  };
  for (const auto& c : cases) EXPECT_EQ(frameAtTime(c.seconds, c.fps), c.frame) << c.seconds;
}

TEST(ScenePosing, UnusableFrameRatesCountAsThirty) {
  EXPECT_EQ(sceneFrameRate(nullptr), 30.0f);
  Timeline timeline;
  for (float fps : {0.0f, -24.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    timeline.fps = fps;
    timeline.snapToFrame = true;
    // At the substituted 30 fps, frame 45 is 45 / 30 = 1.5 s, already on a frame, so snapping
    // leaves it there.
    timeline.setCurrentFrame(45);
    EXPECT_FLOAT_EQ(timeline.time, 1.5f) << fps;
    EXPECT_FLOAT_EQ(timeline.getCurrentTime(), 1.5f) << fps;
  }
}

TEST(ScenePosing, FocalLengthAndFieldOfViewRelateThroughTheFrameHeight) {
  // A frame height of 24 gives 12 / tan(22.5 degrees) = 28.97.
  EXPECT_NEAR(focalLengthForFieldOfView(45.0f), 28.97f, 0.005f);
  for (float fov : {10.0f, 45.0f, 90.0f, 120.0f}) EXPECT_NEAR(fieldOfViewForFocalLength(focalLengthForFieldOfView(fov)), fov, 1e-3f);
}
