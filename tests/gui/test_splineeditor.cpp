// Spline editor: presses, drags and right clicks in the unit square of a 256 x 256 field, read
// back from the edited spline and the change count.
#include <gtest/gtest.h>

#include "controlfixture.h"
#include "gui/splineeditor.h"

namespace {

using orvo::Control;
using orvo::Input;
using orvo::SmartReference;
using orvo::Spline;
using orvo::SplineEditor;

struct Fixture {
  Fixture() : editor(new SplineEditor), placed(SmartReference<Control>(editor.get()), 0, 0, 256, 256) {
    spline.points = {{0, 0, 0}, {0.5f, 0.25f, 0}, {1, 1, 0}};
    spline.computeDerivatives();
    editor->setSpline(&spline);
    editor->changeCallback = [this]() { ++changes; };
  }
  float rx(float p_u) const { return placed.rootX(p_u * 256.0f); }
  float ry(float p_v) const { return placed.rootY(p_v * 256.0f); }
  void press(Control::MouseButton p_button, float p_u, float p_v) {
    editor->onMouseDown(p_button, rx(p_u), ry(p_v), input);
  }
  void drag(float p_u, float p_v) { editor->onMouseDrag(Control::LEFT, rx(p_u), ry(p_v), 0, 0, input); }

  Spline spline;
  SmartReference<SplineEditor> editor;
  orvo::testing::Placed placed;
  Input input;
  int changes = 0;
};

TEST(SplineEditor, PressRightOfTheLastPointInsertsNothingLeftOfPointOneInsertsAtOne) {
  Fixture f;
  f.spline.points.back().x = 0.75f;
  f.press(Control::LEFT, 0.9f, 0.5f);
  EXPECT_EQ(f.spline.points.size(), 3u);
  EXPECT_EQ(f.editor->getSelectedPoint(), -1);
  EXPECT_EQ(f.changes, 0);
  f.press(Control::LEFT, 0.2f, 0.8f);
  ASSERT_EQ(f.spline.points.size(), 4u);
  EXPECT_FLOAT_EQ(f.spline.points[1].x, 0.2f);
  EXPECT_EQ(f.editor->getSelectedPoint(), 1);
  EXPECT_EQ(f.changes, 1);
}

// A press in a point's pixel column, above or below its handle, adds no second point on that x
// (the curve jumped there, and the point vanished at its first drag). Left of a first point
// dragged off the left edge, the new point comes first and its drag moves it.
TEST(SplineEditor, PressInAPointsColumnInsertsNothingAndLeftOfTheFirstPointInsertsFirst) {
  for (float u : {0.5f, 0.5f + 0.3f / 256.0f, 0.5f - 0.3f / 256.0f}) {
    Fixture f;
    f.press(Control::LEFT, u, 0.9f);
    EXPECT_EQ(f.spline.points.size(), 3u) << u;
    EXPECT_EQ(f.editor->getSelectedPoint(), -1) << u;
    EXPECT_EQ(f.changes, 0) << u;
  }
  Fixture f;
  f.spline.points.front().x = 0.25f;
  f.press(Control::LEFT, 0.1f, 0.6f);
  ASSERT_EQ(f.spline.points.size(), 4u);
  EXPECT_FLOAT_EQ(f.spline.points[0].x, 0.1f);
  EXPECT_FLOAT_EQ(f.spline.points[1].x, 0.25f);
  EXPECT_EQ(f.editor->getSelectedPoint(), 0);
  f.drag(0.15f, 0.7f);
  ASSERT_EQ(f.spline.points.size(), 4u);
  EXPECT_NEAR(f.spline.points[0].x, 0.15f, 1e-6f);
  EXPECT_NEAR(f.spline.points[0].y, 0.7f, 1e-6f);
}

TEST(SplineEditor, InteriorPointDraggedOutOfTheSquareIsRemovedAndTheDragEnds) {
  struct Case {
    float u, v;
  };
  for (const Case& c : {Case{0.5f, 1.0f}, Case{0.5f, 0.0f}, Case{0.0f, 0.5f}, Case{1.0f, 0.5f}}) {
    Fixture f;
    f.press(Control::LEFT, 0.5f, 0.25f);
    ASSERT_EQ(f.editor->getSelectedPoint(), 1);
    f.drag(c.u, c.v);
    EXPECT_EQ(f.spline.points.size(), 2u) << c.u << "," << c.v;
    EXPECT_EQ(f.editor->getSelectedPoint(), -1);
    EXPECT_EQ(f.changes, 1) << "a removal by drag is a change too";
    f.drag(0.5f, 0.5f);
    EXPECT_EQ(f.changes, 1) << "nothing is dragged after the removal";
  }
}

TEST(SplineEditor, LastPointIsHeldInsideItsNeighbourAndTheSquare) {
  Fixture f;
  f.press(Control::LEFT, 1.0f, 1.0f);
  ASSERT_EQ(f.editor->getSelectedPoint(), 2);
  f.drag(0.1f, 1.5f);
  EXPECT_FLOAT_EQ(f.spline.points[2].x, 0.5f + 1.0f / 256.0f);
  EXPECT_FLOAT_EQ(f.spline.points[2].y, 1.0f);
  f.drag(1.2f, 0.5f);
  EXPECT_FLOAT_EQ(f.spline.points[2].x, 1.0f - 1.0f / 256.0f);
  EXPECT_NEAR(f.spline.evaluate(0.5f), 0.25f, 1e-6f);
  f.editor->onMouseUp(Control::LEFT, 0, 0, f.input);
  EXPECT_EQ(f.editor->getSelectedPoint(), -1);
}

TEST(SplineEditor, DisabledOrWithoutSplineIgnoresTheMouse) {
  Fixture f;
  f.editor->setEnabled(false);
  f.press(Control::LEFT, 0.25f, 0.5f);
  f.press(Control::RIGHT, 0.5f, 0.25f);
  EXPECT_EQ(f.spline.points.size(), 3u);
  f.editor->setEnabled(true);
  f.editor->setSpline(nullptr);
  f.press(Control::LEFT, 0.25f, 0.5f);
  EXPECT_EQ(f.spline.points.size(), 3u);
  EXPECT_EQ(f.changes, 0);
}

}  // namespace

TEST(SplineEditor, PointsAScriptAppendedOutOfOrderAreEditedInXOrder) {
  Fixture f;
  f.spline.points = {{0, 0, 0}, {1, 1, 0}, {0.5f, 0.25f, 0}};
  f.spline.computeDerivatives();
  f.press(Control::LEFT, 0.5f, 0.25f);
  ASSERT_EQ(f.editor->getSelectedPoint(), 1);
  f.drag(0.625f, 0.375f);
  ASSERT_EQ(f.spline.points.size(), 3u);
  EXPECT_FLOAT_EQ(f.spline.points[1].x, 0.625f) << "the inner point moves between its neighbours";
  EXPECT_FLOAT_EQ(f.spline.points[1].y, 0.375f);
  EXPECT_FLOAT_EQ(f.spline.points[2].x, 1.0f);
}

// The owner gives the editor another curve while a point is dragged (an undo brings back another
// camera): the drag ends, and the new curve's point of the same number stays where it is.
TEST(SplineEditor, AnotherSplineEndsTheDragUnderWay) {
  Fixture f;
  f.press(Control::LEFT, 0.2f, 0.8f);
  ASSERT_EQ(f.editor->getSelectedPoint(), 1);
  Spline other;
  other.points = {{0, 0, 0}, {0.6f, 0.6f, 0}, {1, 1, 0}};
  other.computeDerivatives();
  f.editor->setSpline(&other);
  EXPECT_EQ(f.editor->getSelectedPoint(), -1);
  f.drag(0.3f, 0.3f);
  EXPECT_FLOAT_EQ(other.points[1].x, 0.6f);
  EXPECT_FLOAT_EQ(other.points[1].y, 0.6f);
  EXPECT_EQ(f.changes, 1) << "only the insertion on the first curve";
  f.editor->setSpline(&other);
  f.press(Control::LEFT, 0.6f, 0.6f);
  f.editor->setSpline(&other);
  EXPECT_EQ(f.editor->getSelectedPoint(), 1) << "the same curve given again keeps the drag";
}

// A drag whose release never came (a modal window took the pointer): the next press, right of
// the last point, picks and inserts nothing, and its drag moves no point.
TEST(SplineEditor, APressWithoutAPointEndsAnEarlierDrag) {
  Fixture f;
  f.spline.points.back().x = 0.75f;
  f.press(Control::LEFT, 0.5f, 0.25f);
  ASSERT_EQ(f.editor->getSelectedPoint(), 1);
  f.press(Control::LEFT, 0.9f, 0.9f);
  EXPECT_EQ(f.editor->getSelectedPoint(), -1);
  f.drag(0.6f, 0.6f);
  EXPECT_FLOAT_EQ(f.spline.points[1].x, 0.5f);
  EXPECT_FLOAT_EQ(f.spline.points[1].y, 0.25f);
  EXPECT_EQ(f.changes, 0);
}
