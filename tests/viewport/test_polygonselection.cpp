// The polygon and lasso rules of PolygonSelection (double press, closing near the first point,
// Return and Escape) and the selection masks they and the marquee fill.
#include <gtest/gtest.h>

#include <vector>

#include "gui/input.h"
#include "viewport/polygonselection.h"
#include "viewport/selectionmask.h"

namespace {

using orvo::Input;
using orvo::PolygonSelection;
using orvo::SelectionMask;

// A polygon that records what it held when it was finished, then empties itself.
struct Recorder {
  PolygonSelection polygon;
  std::vector<std::vector<float>> finished;
  explicit Recorder(bool p_lasso) {
    polygon.lasso = p_lasso;
    polygon.finished = [this] {
      finished.push_back(polygon.outline());
      polygon.clear();
    };
  }
  // A press and release at a point, p_at seconds into the gesture.
  void click(float p_x, float p_y, double p_at) {
    polygon.setCurrent(p_x, p_y);
    polygon.press(p_x, p_y, p_at);
    polygon.release();
  }
};

Input keyPressed(int32_t p_key) {
  Input input;
  input.key(p_key).down = input.key(p_key).pressed = 1;
  return input;
}

TEST(PolygonSelection, PressReleaseAndKeyRules) {
  // Clicks half a second apart add points; a double press on the last point finishes.
  Recorder a(false);
  a.click(10, 10, 0.0);
  a.click(50, 10, 0.5);
  a.click(30, 40, 1.0);
  EXPECT_TRUE(a.finished.empty());
  a.click(30, 40, 1.2);
  ASSERT_EQ(a.finished.size(), 1u);
  EXPECT_EQ(a.finished[0], (std::vector<float>{10, 10, 50, 10, 30, 40}));
  EXPECT_TRUE(a.polygon.empty());
  // The press that finished starts no timing: the next quick press begins a new polygon.
  a.click(70, 70, 1.3);
  EXPECT_EQ(a.polygon.points.size(), 1u);

  // Quick presses with no points do nothing; far from the last point they add one.
  Recorder b(false);
  b.polygon.press(0, 0, 0.0);
  b.polygon.clear();
  b.polygon.press(5, 5, 0.1);
  EXPECT_TRUE(b.polygon.empty());
  b.click(10, 10, 1.0);
  b.click(60, 10, 1.1);
  EXPECT_EQ(b.polygon.points.size(), 2u);

  // A release within 4 units of the first point closes a polygon of three or more points.
  Recorder c(false);
  c.click(10, 10, 0.0);
  c.click(50, 10, 1.0);
  c.click(30, 40, 2.0);
  c.polygon.press(12, 12, 3.0);
  c.polygon.release();
  ASSERT_EQ(c.finished.size(), 1u);
  EXPECT_EQ(c.finished[0].size(), 8u);  // the closing press's point is the fourth

  // Press, drag, release adds two points; Return appends the current point and finishes;
  // Escape empties; without points both keys are not handled.
  Recorder d(false);
  d.polygon.press(0, 0, 0.0);
  d.polygon.drag(20, 0);
  d.polygon.release();
  EXPECT_EQ(d.polygon.points.size(), 2u);
  d.polygon.setCurrent(20, 20);
  EXPECT_FALSE(d.polygon.key(keyPressed(Input::KEY_RETURN), true));  // a button is held
  EXPECT_TRUE(d.polygon.key(keyPressed(Input::KEY_RETURN), false));
  ASSERT_EQ(d.finished.size(), 1u);
  EXPECT_EQ(d.finished[0], (std::vector<float>{0, 0, 20, 0, 20, 20}));
  EXPECT_FALSE(d.polygon.key(keyPressed(Input::KEY_RETURN), false));
  EXPECT_FALSE(d.polygon.key(keyPressed(Input::KEY_ESCAPE), false));
  d.click(5, 5, 5.0);
  EXPECT_TRUE(d.polygon.key(keyPressed(Input::KEY_ESCAPE), false));
  EXPECT_TRUE(d.polygon.empty());
  EXPECT_EQ(d.finished.size(), 1u);

  // The lasso appends every moved drag point and finishes on release; Return does nothing.
  Recorder e(true);
  e.polygon.press(0, 0, 0.0);
  e.polygon.drag(10, 0);
  e.polygon.drag(10, 0);
  e.polygon.drag(10, 10);
  EXPECT_FALSE(e.polygon.key(keyPressed(Input::KEY_RETURN), false));
  e.polygon.release();
  ASSERT_EQ(e.finished.size(), 1u);
  EXPECT_EQ(e.finished[0], (std::vector<float>{0, 0, 10, 0, 10, 10}));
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
