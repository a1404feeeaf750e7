// The polygon and lasso rules of PolygonLasso as the area tools use them (double press,
// closing near the first point, Enter and Escape), the polygon tool's double press timed by
// the presses' events, and the selection masks the marquee fills.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gui/guiclock.h"
#include "gui/input.h"
#include "paint/polygonlasso.h"
#include "viewport/selectionmask.h"
#include "viewport/toolinput.h"
#include "viewport/vptoolareaselectpoly.h"

namespace {

using orvo::Input;
using orvo::PolygonLasso;
using orvo::SelectionMask;

// An outline that records what it held when it was finished, then resets, as the tools do.
struct Recorder {
  PolygonLasso polygon;
  std::vector<std::vector<float>> finished;
  explicit Recorder(bool p_lasso) {
    polygon.freehand = p_lasso ? 1 : 0;
    polygon.onComplete = [this] {
      std::vector<float> xy;
      for (const auto& p : polygon.points) xy.insert(xy.end(), {p[0], p[1]});
      finished.push_back(xy);
      polygon.reset();
    };
  }
  // The pointer moved to a point, pressed and released there, p_at seconds into the gesture.
  void click(float p_x, float p_y, double p_at) {
    polygon.setCursor(p_x, p_y);
    polygon.press(p_x, p_y, p_at);
    polygon.release();
  }
};

Input keyPressed(int32_t p_key) {
  Input input;
  input.key(p_key).down = input.key(p_key).pressed = 1;
  return input;
}

TEST(PolygonLasso, PressReleaseAndKeyRules) {
  // Clicks half a second apart add points; a double press on the last point finishes.
  Recorder a(false);
  a.click(10, 10, 10.0);
  a.click(50, 10, 10.5);
  a.click(30, 40, 11.0);
  EXPECT_TRUE(a.finished.empty());
  a.click(30, 40, 11.2);
  ASSERT_EQ(a.finished.size(), 1u);
  EXPECT_EQ(a.finished[0], (std::vector<float>{10, 10, 50, 10, 30, 40}));
  EXPECT_TRUE(a.polygon.points.empty());
  // Every press starts the timing: a quick press after the finishing one finds no points.
  a.click(70, 70, 11.3);
  EXPECT_TRUE(a.polygon.points.empty());
  a.click(70, 70, 12.0);
  EXPECT_EQ(a.polygon.points.size(), 1u);

  // Quick presses with no points do nothing; far from the last point they add one.
  Recorder b(false);
  b.polygon.press(5, 5, 0.1);
  EXPECT_TRUE(b.polygon.points.empty());
  b.click(10, 10, 1.0);
  b.click(60, 10, 1.1);
  EXPECT_EQ(b.polygon.points.size(), 2u);

  // A release within 4 pixels of the first point closes a polygon of three or more points.
  Recorder c(false);
  c.click(10, 10, 10.0);
  c.click(50, 10, 11.0);
  c.click(30, 40, 12.0);
  c.polygon.press(12, 12, 13.0);
  c.polygon.release();
  ASSERT_EQ(c.finished.size(), 1u);
  EXPECT_EQ(c.finished[0].size(), 8u);  // the closing press's point is the fourth

  // Press, drag, release adds two points; Enter appends the cursor and finishes; Escape
  // empties; without points both keys are not handled.
  Recorder d(false);
  d.polygon.press(0, 0, 10.0);
  d.polygon.drag(20, 0);
  d.polygon.release();
  EXPECT_EQ(d.polygon.points.size(), 2u);
  d.polygon.setCursor(20, 20);
  d.polygon.buttonDown = 1;
  EXPECT_FALSE(d.polygon.handleKey(keyPressed(Input::KEY_RETURN)));  // a button is held
  d.polygon.buttonDown = 0;
  EXPECT_TRUE(d.polygon.handleKey(keyPressed(Input::KEY_RETURN)));
  ASSERT_EQ(d.finished.size(), 1u);
  EXPECT_EQ(d.finished[0], (std::vector<float>{0, 0, 20, 0, 20, 20}));
  EXPECT_FALSE(d.polygon.handleKey(keyPressed(Input::KEY_RETURN)));
  EXPECT_FALSE(d.polygon.handleKey(keyPressed(Input::KEY_ESCAPE)));
  d.click(5, 5, 15.0);
  EXPECT_TRUE(d.polygon.handleKey(keyPressed(Input::KEY_ESCAPE)));
  EXPECT_TRUE(d.polygon.points.empty());
  EXPECT_EQ(d.finished.size(), 1u);

  // The lasso appends every moved drag point and finishes on release; Enter does nothing.
  Recorder e(true);
  e.polygon.press(0, 0, 10.0);
  e.polygon.drag(10, 0);
  e.polygon.drag(10, 0);
  e.polygon.drag(10, 10);
  EXPECT_FALSE(e.polygon.handleKey(keyPressed(Input::KEY_RETURN)));
  e.polygon.release();
  ASSERT_EQ(e.finished.size(), 1u);
  EXPECT_EQ(e.finished[0], (std::vector<float>{0, 0, 10, 0, 10, 10}));
  // A lasso pressed right after the last one starts its own outline (no double press); Escape
  // during its drag drops it, and the release then finishes nothing.
  e.polygon.press(20, 20, 10.1);
  e.polygon.drag(30, 20);
  e.polygon.drag(30, 30);
  e.polygon.release();
  ASSERT_EQ(e.finished.size(), 2u);
  EXPECT_EQ(e.finished[1], (std::vector<float>{20, 20, 30, 20, 30, 30}));
  e.polygon.press(40, 40, 10.2);
  e.polygon.drag(50, 40);
  EXPECT_TRUE(e.polygon.handleKey(keyPressed(Input::KEY_ESCAPE)));
  e.polygon.drag(50, 50);
  e.polygon.release();
  EXPECT_EQ(e.finished.size(), 2u);
  EXPECT_TRUE(e.polygon.points.empty());

  // Outlines beyond 65,536 points keep every second point until they fit; the feather is
  // bounded at 64 and its weights follow the kernel.
  orvo::OutlinePoints many(200000, orvo::OutlinePoint{0, 0, 0, 0});
  EXPECT_EQ(PolygonLasso::thinned(many).size(), 50000u);
  EXPECT_EQ(PolygonLasso::clampFeather(10000.0f), 64.0f);
  EXPECT_EQ(PolygonLasso::clampFeather(-1.0f), 0.0f);
  double sum = 0.0;
  for (int k = -2; k < 2; ++k)
    for (int j = -2; j < 2; ++j) {
      const double w = 1.0 - std::sqrt(double(j * j + k * k)) / 2.5;
      if (w > 0.0) sum += w * w;
    }
  EXPECT_NEAR(PolygonLasso::featherWeightSum(2.5f), sum, 1e-9);
}

TEST(VPToolAreaSelectPoly, DoublePressIsTimedByThePressesNotByThePasses) {
  struct Case {
    double gap;      // between the presses' events
    float passStep;  // the frame step of the pass between them
    int finished;
  };
  for (const Case& c : {Case{0.05, 0.5f, 1}, Case{0.5, 0.02f, 0}}) {
    orvo::SmartReference<orvo::VPToolAreaSelectPoly> tool(new orvo::VPToolAreaSelectPoly());
    int finished = 0;
    tool->polygon.onComplete = [&finished, &tool] {
      ++finished;
      tool->polygon.reset();
    };
    orvo::ToolInput input;
    input.button = 0;
    input.cursorX = input.cursorY = 10.0f;
    const double start = orvo::guiCurrentTime() + 10.0;  // well past the outline's start
    for (double at : {start, start + c.gap}) {
      input.time = at;
      tool->mouseDown(input);
      tool->mouseUp(input);
      orvo::advanceGUIClock(c.passStep);
    }
    EXPECT_EQ(finished, c.finished) << c.gap;
  }
}

TEST(SelectionMask, ShapesCoverTheirPixels) {
  // Rows are stored from the top; covered() counts from the bottom.
  SelectionMask rect(8, 6);
  rect.fillRectangle(2.0f, 1.0f, 1.0f, -1.0f);  // x 1..3, y 0..2, either sign of the half sizes
  EXPECT_EQ(rect.coveredCount(), 4u);
  EXPECT_TRUE(rect.covered(1, 0) && rect.covered(2, 1) && !rect.covered(3, 1) && !rect.covered(1, 2));
  EXPECT_EQ(rect.texels[5 * 8 + 1], 255);  // bottom row is the last stored row
  // A drag of one pixel still covers the pixel under it.
  SelectionMask thin(8, 6);
  thin.fillRectangle(4.5f, 3.25f, 0.5f, 0.0f);
  EXPECT_EQ(thin.coveredCount(), 1u);
  EXPECT_TRUE(thin.covered(4, 3));

  // The ellipse inscribed in a 20 x 10 rectangle misses its corners.
  SelectionMask ellipse(20, 10);
  ellipse.fillEllipse(10.0f, 5.0f, 10.0f, 5.0f);
  EXPECT_TRUE(ellipse.covered(10, 5) && ellipse.covered(0, 5) && ellipse.covered(10, 0));
  EXPECT_FALSE(ellipse.covered(0, 0) || ellipse.covered(19, 9) || ellipse.covered(1, 8));

  // A concave polygon (a U) leaves its notch empty; fewer than three points cover nothing.
  SelectionMask u(10, 10);
  u.fillPolygon({0, 0, 10, 0, 10, 10, 7, 10, 7, 3, 3, 3, 3, 10, 0, 10});
  EXPECT_TRUE(u.covered(1, 8) && u.covered(8, 8) && u.covered(5, 1));
  EXPECT_FALSE(u.covered(5, 6));
  EXPECT_EQ(u.coveredCount(), 100u - 4u * 7u);
  SelectionMask line(10, 10);
  line.fillPolygon({0, 0, 9, 9});
  EXPECT_EQ(line.coveredCount(), 0u);
}

}  // namespace
