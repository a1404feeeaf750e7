// Detent dial: drags stop at the first and last stop, values set elsewhere snap to the nearer
// stop (the first on a tie), clicks step from the centre marker, and a dial without stops
// ignores all of it.
#include <gtest/gtest.h>

#include <cmath>

#include "controlfixture.h"
#include "gui/dial.h"

namespace {

using orvo::Control;
using orvo::Dial;
using orvo::DialStop;
using orvo::SmartReference;

// The dial keeps the address of value, so a Fixture must stay where it was built: a copy's dial
// would still write to the first one's float.
struct Fixture {
  Fixture() : dial(new Dial), placed(SmartReference<Control>(dial.get()), 0, 0, 200, 40) {
    dial->setSpacing(19.0f);  // stops 20 units apart
    dial->bindFloat(&value);
    dial->setStops({{"1", 1.0f}, {"", 2.0f}, {"4", 4.0f}, {"", 8.0f}, {"16", 16.0f}});
    // Index 2 is the stop 4.0, the middle of the five, which leaves two stops on either side for
    // the tests to move through.
    dial->selectIndex(2);
  }
  // The whole distance arrives in one move event, so a large p_dx tests the end stops in a single
  // step. A positive p_dx lowers the index.
  void drag(float p_dx) {
    const float y = placed.rootY(10);
    dial->onMouseDown(Control::LEFT, placed.rootX(100), y, input);
    dial->onMouseDrag(Control::LEFT, placed.rootX(100 + p_dx), y, p_dx, 0, input);
    dial->onMouseUp(Control::LEFT, placed.rootX(100 + p_dx), y, input);
  }
  void click(float p_x) {
    dial->onMouseDown(Control::LEFT, placed.rootX(p_x), placed.rootY(10), input);
    dial->onMouseUp(Control::LEFT, placed.rootX(p_x), placed.rootY(10), input);
  }
  // Declared before dial, so it is initialised before the constructor binds it and destroyed after
  // the dial reference.
  float value = 0.0f;
  SmartReference<Dial> dial;
  orvo::testing::Placed placed;
  orvo::Input input;
};

TEST(Dial, DraggingFarStopsAtTheEnds) {
  Fixture f;
  EXPECT_EQ(f.value, 4.0f);
  f.drag(5000.0f);  // dragging right walks back to the first stop
  EXPECT_EQ(f.value, 1.0f);
  EXPECT_EQ(f.dial->getSelectedIndex(), 0u);
  f.drag(-5000.0f);
  EXPECT_EQ(f.value, 16.0f);
  EXPECT_EQ(f.dial->getSelectedIndex(), 4u);
  f.drag(-40.0f);
  EXPECT_EQ(f.value, 16.0f);
  // Overshoot from the drags past the end must not be stored: 40 units back go straight from 16
  // over 8 to 4.
  f.drag(40.0f);
  EXPECT_EQ(f.value, 4.0f) << "two stops back";
}

TEST(Dial, SetElsewhereSnapsToTheNearerStop) {
  Fixture f;
  // 5 is 1 from 4 but 3 from 8; 3 ties between 2 and 4 and takes 2; 100 and -3 lie outside the
  // stops and take the end ones.
  const std::pair<float, float> cases[] = {{5.0f, 4.0f}, {6.5f, 8.0f}, {3.0f, 2.0f}, {100.0f, 16.0f}, {-3.0f, 1.0f}};
  for (const auto& [set, snapped] : cases) {
    f.value = set;
    // The write to the bound float is picked up here, and the snapped value is written back to it.
    f.dial->animateSelf();
    EXPECT_EQ(f.value, snapped) << set;
  }
  f.value = 6.0f;  // as near 4 as 8: the first wins
  f.dial->animateSelf();
  EXPECT_EQ(f.value, 4.0f);
}

TEST(Dial, ClicksStepFromTheCentreMarker) {
  Fixture f;
  float x0, y0, x1, y1;
  f.dial->getStripRect(x0, y0, x1, y1);
  const float centre = x0 + std::round((x1 - x0) * 0.5f);
  f.click(centre);
  EXPECT_EQ(f.value, 4.0f) << "a click on the centre changes nothing";
  f.click(centre + 20.0f);
  EXPECT_EQ(f.value, 8.0f);
  // Offsets count from the stop now selected: from 8 at index 3, two stops left is index 1, value
  // 2. Unlike a drag, a click to the right raises the index.
  f.click(centre - 40.0f);
  EXPECT_EQ(f.value, 2.0f);
}

TEST(Dial, WithoutStopsSelectingDraggingAndSnappingDoNothing) {
  SmartReference<Dial> dial(new Dial);
  float value = 3.0f;
  dial->bindFloat(&value);
  orvo::testing::Placed p(SmartReference<Control>(dial.get()), 0, 0, 200, 40);
  orvo::Input input;
  dial->selectNearest(1.0f);
  dial->selectIndex(0);
  dial->onMouseDown(Control::LEFT, p.rootX(100), p.rootY(10), input);
  dial->onMouseDrag(Control::LEFT, p.rootX(150), p.rootY(10), 50, 0, input);
  dial->onMouseUp(Control::LEFT, p.rootX(150), p.rootY(10), input);
  dial->onMouseMove(p.rootX(120), p.rootY(10), 0, 0, input);
  // A fresh outside write gives animateSelf something to snap; with no stops it must stay 7.
  value = 7.0f;
  dial->animateSelf();
  EXPECT_EQ(value, 7.0f);
  EXPECT_EQ(dial->getHoverIndex(), -1);
}

}  // namespace
