// Stroke samples and the smoother's set-up.
#include <gtest/gtest.h>

#include <cstring>

#include "layers/strokesmoother.h"

using namespace orvo;

namespace {

StrokeInput input(const void* p_view, float p_x, float p_y, uint32_t p_button) {
  StrokeInput record;
  record.view = p_view;
  record.cursorX = p_x;
  record.cursorY = p_y;
  record.button = p_button;
  record.pointer.pointerKind = 0;
  record.pointer.pressure = 0.25f;
  record.pointer.further[0] = 7;
  record.pointer.further[2] = 9;
  return record;
}

}  // namespace

TEST(StrokeSample, DefaultsAndInputRecords) {
  StrokeSample sample;
  EXPECT_EQ(nullptr, sample.view);
  EXPECT_EQ(1u, sample.pointer.pointerKind);
  EXPECT_FLOAT_EQ(1.0f, sample.pointer.pressure);
  EXPECT_EQ(0u, sample.reserved);
  const int view = 0;
  const StrokeInput record = input(&view, 3, 4, 1);
  for (const StrokeSample& built : {StrokeSample::fromSceneInput(input(&view, 3, 4, 1)),
                                    StrokeSample::fromCanvasInput(input(&view, 3, 4, 1))}) {
    EXPECT_EQ(&view, built.view);
    EXPECT_FLOAT_EQ(4.0f, built.y);
    EXPECT_EQ(0u, built.reserved);
    EXPECT_EQ(0, std::memcmp(&built.pointer, &record.pointer, sizeof(PointerSample)))
        << "the whole 20-byte pointer state, the unread values too";
  }
}

TEST(StrokeSmoother, StartResetAndButtonTwo) {
  StrokeSmoother smoother;
  EXPECT_EQ(5, smoother.settings.averageCount);
  EXPECT_EQ(10, smoother.settings.spacing);
  EXPECT_FALSE(smoother.active);
  const int view = 0, other = 0;

  StrokeSmootherSettings settings{3, 0, 50, 4};
  smoother.beginStroke(input(&view, 1, 2, 2), settings);
  EXPECT_EQ(4, smoother.settings.spacing) << "settings are taken even when the start is refused";
  EXPECT_FALSE(smoother.active);

  smoother.beginStroke(input(&view, 1, 2, 0), settings);
  ASSERT_TRUE(smoother.active);
  EXPECT_EQ(1u, smoother.averaging.size());
  EXPECT_FLOAT_EQ(2.0f, smoother.guided.v[1]);
  smoother.emitted.push_back(SmoothedPoint{{5, 5, 0, 0}});
  smoother.rawInput.push_back(SmoothedPoint{{5, 5, 0, 0}});

  smoother.takeInput(StrokeSample::fromSceneInput(input(&other, 8, 8, 0)));
  EXPECT_TRUE(smoother.averaging.empty() && smoother.curve.empty()) << "another view starts the average afresh";

  smoother.resetToInput(input(&view, 9, 9, 2));
  EXPECT_TRUE(smoother.active) << "button 2 changes nothing";
  smoother.resetToInput(input(&view, 9, 9, 1));
  EXPECT_FALSE(smoother.active);
  EXPECT_FLOAT_EQ(9.0f, smoother.lastEmitted.x);
  EXPECT_EQ(2u, smoother.emitted.size()) << "reset keeps the emitted and raw lists";
  EXPECT_EQ(1u, smoother.rawInput.size());
  smoother.beginStroke(input(&view, 0, 0, 0), settings);
  EXPECT_EQ(1u, smoother.emitted.size()) << "the next start empties them";
  EXPECT_TRUE(smoother.rawInput.empty());
}
