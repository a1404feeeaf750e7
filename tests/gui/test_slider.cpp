// Slider: the power curve with its neutral split both ways, the empty range, the knob jumping to
// a press, and what disabled sliders and releases without a drag do.
#include <gtest/gtest.h>

#include <cmath>

#include "controlfixture.h"
#include "core/actionnames.h"
#include "gui/desktop.h"
#include "gui/slider.h"

namespace {

using orvo::Control;
using orvo::SmartReference;
using orvo::Slider;

// Each row runs both ways, position to value and back, so a change to one mapping without its
// inverse fails here.
TEST(Slider, PowerCurveAndNeutralSplit) {
  struct Case {
    float minimum, maximum, exponent, center, position, value;
  };
  // The position of the neutral value 1 in the range 0.001 to 20: 0.999 / 19.999, about 0.05.
  const float k = (1.0f - 0.001f) / (20.0f - 0.001f);
  // Columns follow the struct: range, exponent, neutral value, then the matching position and
  // value. In the row above the neutral value the position lies halfway between k and 1, so half
  // the travel squared gives 0.25 of the remaining 19, and 1 + 4.75 = 5.75.
  const Case cases[] = {
      {0.0f, 1.0f, 1.0f, 0.0f, 0.25f, 0.25f},
      {0.0f, 1.0f, 3.0f, 0.0f, 0.5f, 0.125f},
      {0.001f, 20.0f, 1.0f, 1.0f, k, 1.0f},                   // the neutral value sits at k
      {0.001f, 20.0f, 1.0f, 1.0f, 0.5f, 10.0005f},            // and exponent 1 stays linear
      {0.001f, 20.0f, 2.0f, 1.0f, (1.0f + k) * 0.5f, 1.0f + (20.0f - 1.0f) * 0.25f},  // above it
      {0.0f, 4.0f, 2.0f, 2.0f, 0.25f, 1.5f},                  // below it: 2 - 0.5^2 * 2
      {-1.0f, 1.0f, 1.0f, 5.0f, 0.75f, 0.5f},                 // a neutral value outside is ignored
  };
  for (const Case& c : cases) {
    Slider s;
    s.setRange(c.minimum, c.maximum);
    s.setExponent(c.exponent);
    s.setCenter(c.center);
    EXPECT_NEAR(s.positionToValue(c.position), c.value, 1e-4f) << c.exponent << " " << c.position;
    EXPECT_NEAR(s.valueToPosition(c.value), c.position, 1e-4f) << c.exponent << " " << c.value;
  }
  // A span past the float range (-3e38 to 3e38) maps as any other; its float sums were infinite.
  const Case wide[] = {
      {-3e38f, 3e38f, 1.0f, 0.0f, 0.0f, -3e38f},
      {-3e38f, 3e38f, 1.0f, 0.0f, 0.75f, 1.5e38f},
      {-3e38f, 3e38f, 2.0f, 0.0f, 0.75f, 0.75e38f},  // the centre 0 at k = 0.5
      {-3e38f, 3e38f, 2.0f, 1e38f, 0.5f, 0.75e38f},  // a centre off the middle, at k = 2/3
  };
  // The last row by hand: k is 4e38 / 6e38 = 2/3, and position 0.5 lies a quarter of the way from
  // there down to 0. Squared that is 0.0625 of 4e38, so the value is 1e38 - 0.25e38.
  for (const Case& c : wide) {
    Slider w;
    w.setRange(c.minimum, c.maximum);
    w.setExponent(c.exponent);
    w.setCenter(c.center);
    // Neighbouring floats near 3e38 are about 2e31 apart, so the tolerance has to grow with the
    // values; 1e-4 would demand exact equality.
    EXPECT_NEAR(w.positionToValue(c.position), c.value, 1e33f) << c.exponent << " " << c.position;
    EXPECT_NEAR(w.valueToPosition(c.value), c.position, 1e-5f) << c.exponent << " " << c.value;
  }
  Slider s;
  // An exponent below zero is not kept: the slider reads back 1, the linear curve.
  s.setExponent(-2.0f);
  EXPECT_EQ(s.exponent(), 1.0f);
  s.setRange(0.0f, 1.0f);
  EXPECT_EQ(s.valueToPosition(5.0f), 1.0f) << "values beyond the range clamp the knob";
}

TEST(Slider, EmptyRangeShowsTheKnobAtTheStartAndStoresTheMinimum) {
  SmartReference<Slider> s(new Slider("Scale"));
  orvo::testing::Placed p(SmartReference<Control>(s.get()), 10, 10, 210, 30);
  s->setRange(2.0f, 2.0f);
  EXPECT_EQ(s->valueToPosition(2.0f), 0.0f);
  // Starts at a value no knob has here, so a call that writes nothing fails the check.
  float x0 = -1.0f;
  s->knobSpanX(&x0, nullptr);
  EXPECT_EQ(x0, 0.0f);
  orvo::Input input;
  // Press and drag land well right of the knob, yet with minimum and maximum both 2 there is no
  // other value to store.
  s->onMouseDown(Control::LEFT, p.rootX(150), p.rootY(10), input);
  s->onMouseDrag(Control::LEFT, p.rootX(190), p.rootY(10), 40, 0, input);
  EXPECT_EQ(s->value(), 2.0f);
  s->onMouseUp(Control::LEFT, p.rootX(190), p.rootY(10), input);
}

struct Dragged {
  // The callbacks capture this, so a Dragged must stay where it was built. The slider is declared
  // before placed because placed is built from it.
  Dragged() : slider(new Slider("Pan")), placed(SmartReference<Control>(slider.get()), 10, 10, 210, 30) {
    // With exponent 3 the middle of the track gives 0.125 instead of 0.5, so a press that skips
    // the curve shows.
    slider->setExponent(3.0f);
    slider->onChange = [this](Control*) { ++changes; };
    slider->onRelease = [this](Control*) { ++releases; };
    placed.parent->setUndoLabel("Pan Speed");
    // Cursor state and the pending action name are shared by all tests in the process; what an
    // earlier one left would spoil the depth and name checks.
    orvo::resetCursorState();
    orvo::takePendingActionName();
  }
  SmartReference<Slider> slider;
  orvo::testing::Placed placed;
  orvo::Input input;
  int changes = 0, releases = 0;
};

TEST(Slider, ANaNValueShowsTheKnobAtTheStartAndAPressReplacesIt) {
  float value = std::nanf("");
  SmartReference<Slider> s(new Slider("Opacity"));
  s->bindFloat(&value);
  orvo::testing::Placed p(SmartReference<Control>(s.get()), 10, 10, 210, 30);
  float x0 = -1.0f;
  s->knobSpanX(&x0, nullptr);
  EXPECT_EQ(x0, 0.0f) << "the knob must sit somewhere the pointer can reach";
  orvo::Input input;
  s->onMouseDown(Control::LEFT, p.rootX(150), p.rootY(10), input);
  s->onMouseUp(Control::LEFT, p.rootX(150), p.rootY(10), input);
  EXPECT_FALSE(std::isnan(value)) << "a press on the track gives the value a number again";
  // 150 of 200 is right of the middle, so this holds whatever the knob's width.
  EXPECT_GT(value, 0.5f);
}

TEST(Slider, PressJumpsTheKnobDragFollowsAndReleaseNamesTheStep) {
  Dragged d;
  const float y = d.placed.rootY(10);
  // The knob centres on the pointer: (100 - w/2) / (200 - w) is 0.5 for any knob width w, and 0.5
  // cubed is 0.125.
  d.slider->onMouseDown(Control::LEFT, d.placed.rootX(100), y, d.input);  // the track's middle
  EXPECT_FLOAT_EQ(d.slider->value(), 0.125f);
  EXPECT_EQ(d.changes, 1);
  EXPECT_EQ(orvo::cursorKind(), 4) << "the sizing arrow while dragging";
  const float w = d.slider->knobWidth();
  // The knob's centre can go no further right than half its width from the end, so this pointer
  // position is exactly the maximum.
  d.slider->onMouseDrag(Control::LEFT, d.placed.rootX(200 - w * 0.5f), y, 100, 0, d.input);
  EXPECT_FLOAT_EQ(d.slider->value(), 1.0f);
  d.slider->onMouseDrag(Control::LEFT, d.placed.rootX(500), y, 300, 0, d.input);
  EXPECT_FLOAT_EQ(d.slider->value(), 1.0f) << "clamped at the end";
  EXPECT_EQ(d.releases, 0);
  d.slider->onMouseUp(Control::LEFT, d.placed.rootX(500), y, d.input);
  EXPECT_EQ(d.releases, 1);
  EXPECT_EQ(orvo::takePendingActionName(), "Pan Speed");
  EXPECT_EQ(orvo::cursorDepth(), 0);
  d.slider->onMouseUp(Control::LEFT, d.placed.rootX(500), y, d.input);
  EXPECT_EQ(d.releases, 1) << "a release without a drag fires nothing";
  // The name was taken above and taking it clears it, so an empty string shows that the second
  // release set none.
  EXPECT_EQ(orvo::takePendingActionName(), "");
}

TEST(Slider, DisabledOrOffTheKnobWithoutDragAnywhereIgnoresPresses) {
  // Mode 0 disables the slider, mode 1 leaves it enabled but lets only the knob be grabbed. The
  // value starts at 0 with the knob at the left end, so the press at 150 misses it.
  for (int mode = 0; mode < 2; ++mode) {
    Dragged d;
    if (mode == 0) d.slider->setEnabled(false);
    if (mode == 1) d.slider->setDragAnywhere(false);
    d.slider->onMouseDown(Control::LEFT, d.placed.rootX(150), d.placed.rootY(10), d.input);
    d.slider->onMouseDrag(Control::LEFT, d.placed.rootX(160), d.placed.rootY(10), 10, 0, d.input);
    d.slider->onMouseUp(Control::LEFT, d.placed.rootX(160), d.placed.rootY(10), d.input);
    EXPECT_EQ(d.slider->value(), 0.0f) << mode;
    // Neither count can go below zero, so a sum of 0 means that both are 0.
    EXPECT_EQ(d.changes + d.releases, 0) << mode;
    EXPECT_EQ(orvo::cursorDepth(), 0) << mode;
  }
}

}  // namespace
