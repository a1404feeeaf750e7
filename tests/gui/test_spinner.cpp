// Spinner: a click steps by exactly one step, a drag never applies the click and holds the
// cursor hidden and locked until the release, -0 is stored as +0, and a spinner that leaves the
// tree or dies in the middle of a drag gives the cursor back.
#include <gtest/gtest.h>

#include <cmath>

#include "controlfixture.h"
#include "gui/desktop.h"
#include "gui/spinner.h"

namespace {

using orvo::Control;
using orvo::SmartReference;
using orvo::Spinner;

struct Fixture {
  // The rectangle is 16 wide and 20 high, so y = 10 divides the halves. The cursor state is shared
  // by the whole process and is reset so that a lock from another test is not counted here.
  Fixture() : spinner(new Spinner), placed(SmartReference<Control>(spinner.get()), 10, 10, 26, 30) {
    spinner->bindFloat(&value);
    spinner->changeCallback = [this](Control*) { ++changes; };
    orvo::resetCursorState();
  }
  // Declared before the spinner that is bound to it, so it is destroyed after the spinner's
  // references are gone.
  float value = 0.3f;
  SmartReference<Spinner> spinner;
  orvo::testing::Placed placed;
  orvo::Input input;
  int changes = 0;
};

TEST(Spinner, ClickInUpperOrLowerHalfStepsExactly) {
  for (const float y : {15.0f, 5.0f}) {
    Fixture f;
    f.spinner->setStep(0.1f);
    f.spinner->onMouseDown(Control::LEFT, f.placed.rootX(8), f.placed.rootY(y), f.input);
    f.spinner->onMouseUp(Control::LEFT, f.placed.rootX(8), f.placed.rootY(y), f.input);
    // Compared without tolerance: the result must be the one float addition or subtraction, with
    // no rounding on the way.
    EXPECT_EQ(f.value, y > 10.0f ? 0.3f + 0.1f : 0.3f - 0.1f);
    EXPECT_EQ(f.changes, 1);
    EXPECT_FALSE(orvo::isCursorLocked());
  }
}

TEST(Spinner, ValueThatIsNoNumberStepsFromZero) {
  // Adding 0.5 to NaN or infinity gives the same again, so without a restart from zero no click
  // could lead out of it.
  for (const float start : {NAN, INFINITY}) {
    Fixture f;
    // Written to the bound field directly. A spinner that still worked from the earlier 0.3 would
    // end at 0.8.
    f.value = start;
    f.spinner->setStep(0.5f);
    f.spinner->onMouseDown(Control::LEFT, f.placed.rootX(8), f.placed.rootY(15), f.input);
    f.spinner->onMouseUp(Control::LEFT, f.placed.rootX(8), f.placed.rootY(15), f.input);
    EXPECT_EQ(f.value, 0.5f) << start;
  }
}

TEST(Spinner, DragNeverAppliesTheClickAndLocksTheCursorUntilRelease) {
  Fixture f;
  f.spinner->setStep(1.0f);
  f.spinner->setDragScale(0.5f, true);
  const float x = f.placed.rootX(8), y = f.placed.rootY(15);
  f.spinner->onMouseDown(Control::LEFT, x, y, f.input);
  f.spinner->onMouseDrag(Control::LEFT, x, y, 0, -4, f.input);  // the locked pointer stays put
  EXPECT_TRUE(orvo::isCursorLocked());
  EXPECT_TRUE(orvo::isCursorHidden());
  EXPECT_FLOAT_EQ(f.value, 0.3f + 2.0f) << "4 units down at scale 0.5: two whole steps";
  // Steps come from the movement summed since the press, not from this event alone, so the value
  // falls back from 2.3 to 1.3.
  f.spinner->onMouseDrag(Control::LEFT, x, y, 0, 3, f.input);
  EXPECT_FLOAT_EQ(f.value, 0.3f + 1.0f) << "(4 - 3) * 0.5 rounds to 1";
  // Released in the upper half, where a click would add one more step and give 2.3.
  f.spinner->onMouseUp(Control::LEFT, x, y, f.input);
  EXPECT_FLOAT_EQ(f.value, 0.3f + 1.0f) << "the upper-half click was cancelled";
  EXPECT_FALSE(orvo::isCursorLocked());
  EXPECT_FALSE(orvo::isCursorHidden());
}

TEST(Spinner, NegativeZeroIsStoredAsPositiveZero) {
  Fixture f;
  f.spinner->setValue(-0.0f);
  EXPECT_EQ(f.value, 0.0f);
  // -0 and +0 compare equal, so the check above passes for both and only the sign bit tells them
  // apart.
  EXPECT_FALSE(std::signbit(f.value));
}

TEST(Spinner, UnsignedFieldsStopAtZeroWhereSignedOnesGoNegative) {
  for (const bool drag : {true, false}) {
    Fixture f;
    f.spinner->setStep(1.0f);
    // Wrapped, one step below 0 would read 255 in the byte, and 1 - 3 would read 4294967294 in the
    // 32-bit field.
    uint32_t u = 1;
    uint8_t b = 0;
    int32_t i = 1;
    const float x = f.placed.rootX(8), y = f.placed.rootY(5);
    // One spinner is bound to each field in turn, so every binding must replace the one before and
    // bring its own lower limit.
    for (int field = 0; field < 3; ++field) {
      if (field == 0) f.spinner->bindUnsigned(&u);
      if (field == 1) f.spinner->bindUnsignedChar(&b);
      if (field == 2) f.spinner->bindInt(&i);
      f.spinner->onMouseDown(Control::LEFT, x, y, f.input);  // on the lower half
      if (drag) f.spinner->onMouseDrag(Control::LEFT, x, y, 0, 30, f.input);  // 3 steps down
      f.spinner->onMouseUp(Control::LEFT, x, y, f.input);
    }
    EXPECT_EQ(u, 0u) << "no wrap to the largest unsigned; drag " << drag;
    EXPECT_EQ(b, 0u) << drag;
    EXPECT_EQ(i, drag ? -2 : 0) << drag;
  }
}

TEST(Spinner, LeavingTheTreeOrDyingWhileDraggingShowsTheCursor) {
  // Way 0 takes the spinner out of its parent while the fixture still holds it; way 1 destroys it.
  // Neither sends a release.
  for (int way = 0; way < 2; ++way) {
    Fixture f;
    const float x = f.placed.rootX(8), y = f.placed.rootY(15);
    f.spinner->onMouseDown(Control::LEFT, x, y, f.input);
    f.spinner->onMouseDrag(Control::LEFT, x, y, 0, 2, f.input);
    // Without a lock at this point the checks at the end would pass without testing anything.
    ASSERT_TRUE(orvo::isCursorLocked());
    if (way == 0) {
      f.placed.parent->removeAllChildren();
    } else {
      // All three holders have to let go; one reference left over would keep the spinner alive and
      // its destructor would not run.
      f.placed.control = nullptr;
      f.spinner = nullptr;
      f.placed.parent = nullptr;  // the last reference: the spinner dies with its parent
    }
    EXPECT_FALSE(orvo::isCursorLocked()) << way;
    EXPECT_FALSE(orvo::isCursorHidden()) << way;
  }
}

}  // namespace
