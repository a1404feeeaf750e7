// The lazy-mouse smoother on a canvas view: straight runs, the rope, the curve and its idle
// catch-up, the events it ignores, and the start and reset from a paint view's input record.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "paint/catmullrom.h"
#include "paint/strokesmoother.h"

using namespace orvo;

namespace {

class CanvasView : public Control {
 public:
  uint32_t typeCode() const override { return controlCode("VPCV"); }
};

struct Emitted {
  float x, y;
  bool end;
};

struct Fixture {
  SmartReference<CanvasView> view{new CanvasView};
  StrokeSmoother smoother;
  std::vector<Emitted> out;

  Fixture(int32_t p_laziness, int32_t p_curve) {
    smoother.settings = LazyMouseSettings();
    smoother.settings.laziness = p_laziness;
    smoother.settings.curvePercent = p_curve;
    smoother.canvasCallback = [this](const StrokePointerRecord& p_record, bool p_end) {
      out.push_back({p_record.x, p_record.y, p_end});
    };
  }
  StrokeInputEvent event(float p_x, float p_y, int32_t p_kind = 0) {
    StrokeInputEvent e;
    e.view = view.get();
    e.x = p_x;
    e.y = p_y;
    e.kind = p_kind;
    return e;
  }
};

}  // namespace

TEST(StrokeSmoother, StraightEmissionStepsAndEndsOnTheTarget) {
  Fixture f(0, 0);
  f.smoother.beginStroke(f.event(0, 0));
  f.smoother.moveTo(f.event(25, 0));
  ASSERT_EQ(f.out.size(), 3u);
  EXPECT_FLOAT_EQ(f.out[0].x, 10.0f);
  EXPECT_FLOAT_EQ(f.out[1].x, 20.0f);
  EXPECT_FLOAT_EQ(f.out[2].x, 25.0f);
  EXPECT_FALSE(f.out[1].end);
  EXPECT_TRUE(f.out[2].end);
  // A step below one pixel is taken as one: a 3-pixel move gives three points, not endless ones.
  f.smoother.settings.stepPixels = 0;
  f.out.clear();
  f.smoother.moveTo(f.event(28, 0));
  EXPECT_EQ(f.out.size(), 3u);
}

TEST(StrokeSmoother, RopePullsTheLazyPointAlong) {
  Fixture f(30, 100);
  f.smoother.beginStroke(f.event(0, 0));
  f.smoother.moveTo(f.event(20, 0));
  f.smoother.moveTo(f.event(0, 29));
  EXPECT_TRUE(f.out.empty());
  EXPECT_EQ(f.smoother.lazyPoint[0], 0.0f);
  f.smoother.moveTo(f.event(40, 0));
  EXPECT_NEAR(f.smoother.lazyPoint[0], 10.0f, 1e-5f);
  EXPECT_NEAR(f.smoother.lazyPoint[1], 0.0f, 1e-5f);
}

// A rope of negative length (typed into the Lazy Mouse box, or read from a preset) is no rope:
// the painted point stays on the cursor instead of running ahead of it.
TEST(StrokeSmoother, NegativeRopeFollowsTheCursor) {
  for (const int32_t curve : {0, 100}) {
    Fixture f(-50, curve);
    f.smoother.beginStroke(f.event(0, 0));
    f.smoother.moveTo(f.event(40, 0));
    EXPECT_NEAR(f.smoother.lazyPoint[0], 40.0f, 1e-5f) << curve;
    f.smoother.moveTo(f.event(80, 0));
    EXPECT_NEAR(f.smoother.lazyPoint[0], 80.0f, 1e-5f) << curve;
    for (const Emitted& e : f.out) EXPECT_LE(e.x, 80.0f + 1e-4f) << curve;
  }
}

TEST(StrokeSmoother, CurveRunsOneBehindAndCatchesUpOncePerPause) {
  Fixture f(0, 100);
  f.smoother.beginStroke(f.event(0, 0));
  f.smoother.moveTo(f.event(25, 0));
  // Two points in the window: the segment from the start to itself emits nothing.
  EXPECT_TRUE(f.out.empty());
  f.smoother.moveTo(f.event(50, 10));
  ASSERT_FALSE(f.out.empty());
  EXPECT_TRUE(f.out.back().end);
  EXPECT_FLOAT_EQ(f.out.back().x, 25.0f);
  f.smoother.moveTo(f.event(75, 30));
  EXPECT_FLOAT_EQ(f.out.back().x, 50.0f);
  const size_t before = f.out.size();
  for (int i = 0; i < 60; ++i) f.smoother.tick(1.0f / 60.0f);
  ASSERT_GT(f.out.size(), before);
  // The catch-up runs to 95 % of the way from the previous point to where the cursor rests.
  EXPECT_FLOAT_EQ(f.out.back().x, 0.95f * 75.0f + 0.05f * 50.0f);
  EXPECT_FLOAT_EQ(f.out.back().y, 0.95f * 30.0f + 0.05f * 10.0f);
  const size_t after = f.out.size();
  for (int i = 0; i < 120; ++i) f.smoother.tick(1.0f / 60.0f);
  EXPECT_EQ(f.out.size(), after);
}

// The release lays the segment the curve still holds back: the stroke ends where it was let go
// (a press, one move and a release paint along the move, not the press alone), or with a rope
// at the lazy point; a stroke that never moved lays nothing.
TEST(StrokeSmoother, ReleaseLaysTheLastSegment) {
  for (const int32_t laziness : {0, 10}) {
    Fixture f(laziness, 100);
    f.smoother.beginStroke(f.event(0, 0));
    f.smoother.moveTo(f.event(60, 0));
    f.smoother.endStroke(f.event(60, 0));
    ASSERT_FALSE(f.out.empty()) << laziness;
    EXPECT_TRUE(f.out.back().end);
    EXPECT_NEAR(f.out.back().x, 60.0f - float(laziness), 1e-4f) << laziness;
    EXPECT_GE(f.out.size(), 5u) << laziness;
    EXPECT_FALSE(f.smoother.isActive());
  }
  Fixture f(0, 100);
  f.smoother.beginStroke(f.event(0, 0));
  const float path[][2] = {{40, 0}, {80, 40}, {80, 100}};
  for (const auto& p : path) f.smoother.moveTo(f.event(p[0], p[1]));
  EXPECT_FLOAT_EQ(f.out.back().y, 40.0f);
  // Let go a little further on than the last move: the stroke runs on to the release.
  f.smoother.endStroke(f.event(80, 120));
  EXPECT_FLOAT_EQ(f.out.back().x, 80.0f);
  EXPECT_FLOAT_EQ(f.out.back().y, 120.0f);
  for (size_t i = 1; i < f.out.size(); ++i)
    EXPECT_LT(std::hypot(f.out[i].x - f.out[i - 1].x, f.out[i].y - f.out[i - 1].y), 12.0f) << i;
  Fixture still(0, 100);
  still.smoother.beginStroke(still.event(0, 0, 1));
  still.smoother.endStroke(still.event(50, 0, 1));
  EXPECT_TRUE(still.out.empty());
}

TEST(StrokeSmoother, CurvePointsLieOnTheCentripetalCurve) {
  Fixture f(0, 100);
  f.smoother.beginStroke(f.event(0, 0));
  const float path[][2] = {{40, 0}, {80, 40}, {80, 100}, {20, 140}};
  for (const auto& p : path) f.smoother.moveTo(f.event(p[0], p[1]));
  // The last segment runs from (80, 40) to (80, 100), shaped by (40, 0) and (20, 140); every
  // point emitted for it is a curve point of those four controls.
  const std::array<float, 4> p0 = {40, 0, 0, 0}, p1 = {80, 40, 0, 0}, p2 = {80, 100, 0, 0}, p3 = {20, 140, 0, 0};
  size_t first = f.out.size() - 1;
  while (first > 0 && !f.out[first - 1].end) --first;
  ASSERT_GT(f.out.size() - first, 3u);
  for (size_t i = first; i + 1 < f.out.size(); ++i) {
    float best = 1e9f;
    for (int k = 0; k <= 20000; ++k) {
      const std::array<float, 4> c = centripetalCatmullRomPoint(p0, p1, p2, p3, float(k) / 20000.0f);
      best = std::min(best, std::hypot(c[0] - f.out[i].x, c[1] - f.out[i].y));
    }
    EXPECT_LT(best, 1e-2f) << i;
  }
}

TEST(StrokeSmoother, IgnoresKindTwoAndOtherViews) {
  Fixture f(0, 0);
  f.smoother.beginStroke(f.event(0, 0, StrokeSmoother::kIgnoredKind));
  EXPECT_FALSE(f.smoother.isActive());
  f.smoother.beginStroke(f.event(0, 0));
  f.smoother.endStroke(f.event(5, 5, StrokeSmoother::kIgnoredKind));
  EXPECT_TRUE(f.smoother.isActive());
  SmartReference<Control> plain(new Control);
  StrokeInputEvent e = f.event(30, 0);
  e.view = plain.get();
  f.smoother.moveTo(e);
  EXPECT_TRUE(f.out.empty());
}

// The input-record forms: settings taken whole even when button 2 refuses the start, a start
// that empties the lists and seeds them with the position, input from another view restarting
// the average, and a reset that parks the smoother but keeps the emitted and raw lists.
TEST(StrokeSmoother, StartResetAndButtonTwo) {
  Fixture f(10, 100);
  StrokeSmoother& smoother = f.smoother;
  smoother.settings = StrokeSmoother().settings;
  EXPECT_EQ(5, smoother.settings.averageCount);
  EXPECT_EQ(10, smoother.settings.stepPixels);
  EXPECT_FALSE(smoother.isActive());
  auto input = [&](float p_x, float p_y, uint32_t p_button) {
    StrokeInput record;
    record.view = f.view.get();
    record.cursorX = p_x;
    record.cursorY = p_y;
    record.button = p_button;
    record.pointer.pointerKind = 0;
    record.pointer.pressure = 0.25f;
    record.pointer.further[2] = 9;
    return record;
  };
  LazyMouseSettings settings;
  settings.averageCount = 3;
  settings.laziness = 0;
  settings.curvePercent = 50;
  settings.stepPixels = 4;
  smoother.beginStroke(input(1, 2, 2), settings);
  EXPECT_EQ(4, smoother.settings.stepPixels) << "settings are taken even when the start is refused";
  EXPECT_FALSE(smoother.isActive());

  smoother.beginStroke(input(1, 2, 0), settings);
  ASSERT_TRUE(smoother.isActive());
  EXPECT_EQ(1u, smoother.history.size());
  EXPECT_FLOAT_EQ(2.0f, smoother.lazyPoint[1]);
  EXPECT_FLOAT_EQ(0.25f, smoother.lastEmitted.pen[1]) << "the pointer state carried whole";
  EXPECT_EQ(9, smoother.lastEmitted.flags);
  smoother.emitted.push_back({5, 5, 0, 0});
  smoother.raw.push_back({5, 5, 0, 0});

  SmartReference<CanvasView> other(new CanvasView);
  StrokeInputEvent elsewhere = f.event(8, 8);
  elsewhere.view = other.get();
  smoother.history.push_back({1, 1, 0, 0});
  smoother.window.push_back({1, 1, 0, 0});
  smoother.moveTo(elsewhere);
  EXPECT_EQ(elsewhere.view, smoother.lastInput.view);
  EXPECT_LE(smoother.history.size(), 1u) << "another view starts the average afresh";

  smoother.resetToInput(input(9, 9, 2));
  EXPECT_TRUE(smoother.isActive()) << "button 2 changes nothing";
  smoother.resetToInput(input(9, 9, 1));
  EXPECT_FALSE(smoother.isActive());
  EXPECT_FLOAT_EQ(9.0f, smoother.lastEmitted.x);
  EXPECT_TRUE(smoother.history.empty() && smoother.window.empty());
  const size_t emitted = smoother.emitted.size(), raw = smoother.raw.size();
  EXPECT_GE(emitted, 2u) << "reset keeps the emitted and raw lists";
  EXPECT_GE(raw, 2u);
  smoother.beginStroke(input(0, 0, 0), settings);
  EXPECT_EQ(1u, smoother.emitted.size()) << "the next start empties them";
  EXPECT_TRUE(smoother.raw.empty());
}
