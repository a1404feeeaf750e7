// The timeline window's frame strip and playback range bar on a scene of their own: which frame
// a point picks, the tick steps, the time label, Shift-dragging a time region, and the range
// bar's presses and drags; Ctrl and a double click timed by the clicks' events.
#include <gtest/gtest.h>

#include <cmath>

#include "anim/timeline.h"
#include "core/actionnames.h"
#include "editor/timelineselect.h"
#include "editor/timelineview.h"
#include "gui/guiclock.h"
#include "gui/input.h"
#include "scene/scene.h"

namespace orvo {
namespace {

TEST(TimelineView, PointsPickFramesOfTheShownSpan) {
  SmartReference<Scene> scene(new Scene(false));
  Timeline& timeline = scene->timeline;
  timeline.setFrameCount(300);
  ASSERT_TRUE(timeline.setSelectedStartFrameIndex(100));
  ASSERT_TRUE(timeline.setSelectedEndFrameIndex(199));
  SmartReference<TimelineView> view(new TimelineView());
  view->setScene(scene.get());
  view->setQuad(GUIQuad::rect(0.0f, 0.0f, 300.0f, 20.0f));
  const Input input;
  struct Case {
    bool whole;
    float x;
    uint32_t frame;
  } cases[] = {{false, 0.0f, 100}, {false, 300.0f, 200}, {false, -50.0f, 100}, {false, 150.0f, 150},
               {true, 300.0f, 300}, {true, 0.0f, 0}, {true, 1000.0f, 300}};
  for (const Case& c : cases) {
    view->wholeSequence = c.whole;
    EXPECT_EQ(view->frameAt(c.x), c.frame) << "whole " << c.whole << " x " << c.x;
  }
  view->wholeSequence = false;
  view->onMouseDown(Control::LEFT, 0.0f, 10.0f, input);
  EXPECT_EQ(timeline.frame, 100u);
  EXPECT_TRUE(view->scrubbing);
  view->onMouseDrag(Control::LEFT, 150.0f, 10.0f, 150.0f, 0.0f, input);
  EXPECT_EQ(timeline.frame, 150u);
  view->onMouseUp(Control::LEFT, 150.0f, 10.0f, input);
  EXPECT_FALSE(view->scrubbing);
  EXPECT_FLOAT_EQ(view->doubleClickTimer, 0.33f);
}

TEST(TimelineView, CtrlDoubleClickIsTimedByTheEventsNotByThePasses) {
  struct Case {
    double gap;      // from the first click's release to the second press
    float passStep;  // the frame step of the pass between them
    int selections;
  };
  for (const Case& c : {Case{0.05, 0.5f, 1}, Case{0.5, 0.02f, 0}}) {
    SmartReference<Scene> scene(new Scene(false));
    scene->timeline.setFrameCount(300);
    SmartReference<TimelineView> view(new TimelineView());
    view->setScene(scene.get());
    view->setQuad(GUIQuad::rect(0.0f, 0.0f, 300.0f, 20.0f));
    view->wholeSequence = true;
    view->keyedFrames = {0};
    view->setHovered(true);
    int selections = 0;
    view->onSelectKeysAtFrame = [&selections](uint32_t) { ++selections; };
    Input input;
    const double start = guiCurrentTime();
    for (double at : {start, start + c.gap}) {
      input.beginFrame();
      input.queueKey(Input::KEY_CTRL, true);
      input.queueButton(Control::LEFT, true, 0, 10, at);
      input.endFrame(0.0);
      view->onMouseDown(Control::LEFT, 0.0f, 10.0f, input);
      input.beginFrame();
      input.queueButton(Control::LEFT, false, 0, 10, at);
      input.endFrame(0.0);
      view->onMouseUp(Control::LEFT, 0.0f, 10.0f, input);
      advanceGUIClock(c.passStep);
      view->animateSelf();
    }
    EXPECT_EQ(selections, c.selections) << c.gap;
  }
}

TEST(TimelineView, TickStepsAndTimeLabels) {
  EXPECT_EQ(TimelineView::tickStep(300.0f, 300), 4u) << "one pixel a frame: every fourth frame";
  EXPECT_EQ(TimelineView::tickStep(1200.0f, 300), 1u);
  EXPECT_EQ(TimelineView::tickStep(300.0f, 0), 1u);
  EXPECT_FLOAT_EQ(TimelineView::secondStep(300.0f, 10.0f), 2.0f) << "30 pixels a second: every second second";
  EXPECT_FLOAT_EQ(TimelineView::secondStep(300.0f, 300.0f), 100.0f);
  EXPECT_FLOAT_EQ(TimelineView::secondStep(600.0f, 10.0f), 1.0f);

  Timeline timeline;
  for (const auto& [frame, label] : {std::pair<uint32_t, const char*>{45, "0:01.16"}, {30, "0:01.01"}, {0, "0:00.01"},
                                     {299, "0:09.30"}}) {
    timeline.setCurrentFrame(frame);
    EXPECT_EQ(TimelineView::timeLabel(timeline), label) << "frame " << frame;
  }
  timeline.setLength(200.0f);
  timeline.setCurrentFrame(1830);  // 61 s
  EXPECT_EQ(TimelineView::timeLabel(timeline), "1:01.01");
  // Times past what an int holds: the last of 4294967295 frames at 0.01 fps, 4.3e11 s in.
  ASSERT_TRUE(timeline.setFrameRate(0.01f));
  timeline.setFrameCount(0xFFFFFFFFu);
  timeline.setCurrentFrame(0xFFFFFFFEu);
  const std::string far = TimelineView::timeLabel(timeline);
  EXPECT_EQ(far.substr(0, far.find(':')), std::to_string(int64_t(timeline.getCurrentTime()) / 60)) << far;
  EXPECT_EQ(far.find('-'), std::string::npos) << far;
  EXPECT_EQ(TimelineView::secondLabel(12.0), "12s");
  EXPECT_EQ(TimelineView::secondLabel(4e11), "400000000000s") << "a marker past what an int holds";
}

TEST(TimelineView, KeyedFramesStepToTheNeighbours) {
  TimelineView view;
  view.keyedFrames = {10, 20, 40};
  EXPECT_EQ(view.nextKeyedFrame(0), 10u);
  EXPECT_EQ(view.nextKeyedFrame(20), 40u);
  EXPECT_EQ(view.nextKeyedFrame(40), 40u) << "none above: the frame itself";
  EXPECT_EQ(view.previousKeyedFrame(20), 10u);
  EXPECT_EQ(view.previousKeyedFrame(10), 10u);
  SmartReference<Scene> scene(new Scene(false));
  view.setScene(scene.get());
  bool told = false;
  view.onKeyedFramesChanged = [&told]() { told = true; };
  view.refreshKeyedFrames();
  EXPECT_TRUE(view.keyedFrames.empty()) << "a scene without animated objects has no keyed frames";
  EXPECT_TRUE(told);
}

TEST(TimelineView, AShiftDragStretchesASceneWithoutKeys) {
  SmartReference<Scene> scene(new Scene(false));
  scene->timeline.setFrameCount(300);
  SmartReference<TimelineView> view(new TimelineView());
  view->setScene(scene.get());
  view->wholeSequence = true;
  view->setQuad(GUIQuad::rect(0.0f, 0.0f, 300.0f, 20.0f));
  Input shift;
  shift.keys[Input::KEY_SHIFT].down = 1;
  view->onMouseDown(Control::LEFT, 100.5f, 10.0f, shift);
  EXPECT_EQ(scene->timeline.frame, 0u) << "Shift places a region instead of moving the frame";
  view->onMouseDrag(Control::LEFT, 130.5f, 10.0f, 30.0f, 0.0f, shift);
  view->onMouseUp(Control::LEFT, 130.5f, 10.0f, shift);
  EXPECT_EQ(scene->timeline.frameCount, 330u);
}

// A bar over 300 frames with frames 100-199 selected, as wide as p_width.
SmartReference<TimelineSelect> rangeBar(Timeline& r_timeline, float p_width) {
  r_timeline.setFrameCount(300);
  EXPECT_TRUE(r_timeline.setSelectedStartFrameIndex(100));
  EXPECT_TRUE(r_timeline.setSelectedEndFrameIndex(199));
  SmartReference<TimelineSelect> bar(new TimelineSelect());
  bar->setTimeline(&r_timeline);
  bar->setQuad(GUIQuad::rect(0.0f, 0.0f, p_width, 16.0f));
  bar->setBounds(0.0f, 299.0f);
  return bar;
}

TEST(TimelineSelect, PressesAndDragsMoveTheRange) {
  Timeline timeline;
  SmartReference<TimelineSelect> bar = rangeBar(timeline, 302.0f);
  bar->setRange(100.0f, 199.0f);
  int changes = 0;
  bar->onChange = [&changes](Control*) { ++changes; };
  // Where the track draws the value: frame f's column starts at floor(f * T / 300).
  const float track = bar->trackRight() - bar->trackLeft();
  auto xOf = [&](float p_value) { return bar->getQuad().left() + bar->trackLeft() + p_value * track / 300.0f; };
  const Input input;

  // A press left of the range moves the start there and drags it.
  takePendingActionName();
  bar->onMouseDown(Control::LEFT, xOf(20.0f), 8.0f, input);
  EXPECT_NEAR(bar->getStart(), 20.0f, 1e-3f);
  EXPECT_TRUE(bar->dragStart);
  EXPECT_EQ(changes, 1);
  // The start stops 2 frames short of the end.
  bar->onMouseDrag(Control::LEFT, xOf(198.0f), 8.0f, 0.0f, 0.0f, input);
  EXPECT_NEAR(bar->getStart(), 20.0f, 1e-3f) << "refused within the gap";
  bar->onMouseDrag(Control::LEFT, xOf(196.0f), 8.0f, 0.0f, 0.0f, input);
  EXPECT_NEAR(bar->getStart(), 196.0f, 1e-3f);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(takePendingActionName(), "Set Playback Start");
  bar->onMouseUp(Control::LEFT, 0.0f, 0.0f, input);
  EXPECT_FALSE(bar->dragStart || bar->dragEnd || bar->dragBody);

  // A press right of the range moves the end there (never past the sequence).
  bar->onMouseDown(Control::LEFT, xOf(290.0f), 8.0f, input);
  EXPECT_TRUE(bar->dragEnd);
  EXPECT_NEAR(bar->getEnd(), 290.0f, 1e-3f);
  bar->onMouseUp(Control::LEFT, 0.0f, 0.0f, input);

  // The span dragged against either end keeps its length.
  bar->setRange(100.0f, 199.0f);
  bar->onMouseDown(Control::LEFT, xOf(150.0f), 8.0f, input);
  ASSERT_TRUE(bar->dragBody);
  bar->onMouseDrag(Control::LEFT, xOf(150.0f) + 900.0f, 8.0f, 900.0f, 0.0f, input);
  EXPECT_NEAR(bar->getEnd(), 299.0f, 1e-3f);
  EXPECT_NEAR(bar->getEnd() - bar->getStart(), 99.0f, 1e-3f);
  bar->onMouseDrag(Control::LEFT, 0.0f, 8.0f, -5000.0f, 0.0f, input);
  EXPECT_NEAR(bar->getStart(), 0.0f, 1e-3f);
  EXPECT_NEAR(bar->getEnd(), 99.0f, 1e-3f);
  EXPECT_EQ(takePendingActionName(), "Adjust Playback Region");
}

TEST(TimelineSelect, APressPicksTheFrameDrawnUnderIt) {
  Timeline timeline;
  SmartReference<TimelineSelect> bar = rangeBar(timeline, 602.0f);  // a 600-unit track: two columns a frame
  const float left = bar->getQuad().left() + bar->trackLeft();
  const Input input;
  // The middle of frame f's first and last drawn column, as the range's span draws it.
  auto firstColumn = [&](int p_frame) { return left + std::floor(float(p_frame) * 600.0f / 300.0f) + 0.5f; };
  auto lastColumn = [&](int p_frame) { return left + std::floor(float(p_frame + 1) * 600.0f / 300.0f) - 0.5f; };
  const struct {
    float x;
    bool start;
    int frame;
  } cases[] = {{firstColumn(0), true, 0},     {lastColumn(0), true, 0},       {firstColumn(40), true, 40},
               {lastColumn(299), false, 299}, {firstColumn(299), false, 299}, {lastColumn(250), false, 250}};
  for (const auto& c : cases) {
    bar->setRange(100.0f, 199.0f);
    bar->onMouseDown(Control::LEFT, c.x, 8.0f, input);
    const float value = c.start ? bar->getStart() : bar->getEnd();
    EXPECT_EQ(int(std::floor(value)), c.frame) << "x " << c.x << ": " << value;
    EXPECT_EQ(c.start ? bar->dragStart : bar->dragEnd, true) << "x " << c.x;
    bar->onMouseUp(Control::LEFT, c.x, 8.0f, input);
  }
  // A drag of the span by one frame's columns moves it by one frame.
  bar->setRange(100.0f, 199.0f);
  bar->onMouseDown(Control::LEFT, firstColumn(150), 8.0f, input);
  ASSERT_TRUE(bar->dragBody);
  bar->onMouseDrag(Control::LEFT, firstColumn(150) + 2.0f, 8.0f, 2.0f, 0.0f, input);
  EXPECT_NEAR(bar->getStart(), 101.0f, 1e-3f);
  EXPECT_NEAR(bar->getEnd(), 200.0f, 1e-3f);
}

TEST(TimelineSelect, SecondTicksAlongTheTrack) {
  Timeline timeline;  // 300 frames at 30 fps: 10 s
  SmartReference<TimelineSelect> bar(new TimelineSelect());
  bar->setTimeline(&timeline);
  bar->setQuad(GUIQuad::rect(0.0f, 0.0f, 602.0f, 16.0f));
  ASSERT_FLOAT_EQ(bar->trackRight() - bar->trackLeft(), 600.0f);
  const std::vector<float> ticks = bar->secondTicks();
  ASSERT_EQ(ticks.size(), 10u);
  for (size_t i = 0; i < ticks.size(); ++i) EXPECT_FLOAT_EQ(ticks[i], 60.0f * float(i));
}

}  // namespace
}  // namespace orvo
