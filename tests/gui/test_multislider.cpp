// Multi-knob slider: knobs kept in value order at insertion, the inner knobs confined between the
// outer two, and a press where no knob lies grabbing nothing.
#include <gtest/gtest.h>

#include "controlfixture.h"
#include "gui/multislider.h"

namespace {

using orvo::Control;
using orvo::MultiSlider;
using orvo::SmartReference;

TEST(MultiSlider, KnobsAreOrderedByValueWhenAdded) {
  MultiSlider m;
  m.addKnob("mid", 0.5f);
  m.addKnob("black", 0.2f);
  m.addKnob("white", 0.8f);
  m.addKnob("second mid", 0.5f);
  const char* order[] = {"black", "mid", "second mid", "white"};
  ASSERT_EQ(m.knobCount(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_STREQ(m.getKnob(i)->getText(), order[i]) << i;
  EXPECT_EQ(m.getKnob(4), nullptr);
  EXPECT_EQ(m.findKnob("white"), m.getKnob(3));
  EXPECT_FLOAT_EQ(m.getKnob(0)->value(), 0.2f);
}

TEST(MultiSlider, InnerKnobsAreConfinedAndFollowTheOuterOnes) {
  SmartReference<MultiSlider> m(new MultiSlider);
  m->confineInner = true;
  float black = 0.1f, mid = 0.5f, white = 0.9f;
  m->addKnob("black", black);
  m->addKnob("mid", mid);
  m->addKnob("white", white);
  m->bindKnob("black", &black);
  m->bindKnob("mid", &mid);
  m->bindKnob("white", &white);
  orvo::testing::Placed p(SmartReference<Control>(m.get()), 0, 0, 200, 16);
  auto expectTrack = [&]() {
    const orvo::GUIQuad first = m->getKnob(0)->knobRect(), last = m->getKnob(2)->knobRect();
    const orvo::GUIQuad& track = m->getKnob(1)->getQuad();
    EXPECT_FLOAT_EQ(track.left(), first.left() + 2.0f);
    EXPECT_FLOAT_EQ(track.right(), last.left() + first.width() - 2.0f);
  };
  expectTrack();
  // Drag the white knob down to 0.6 by its centre.
  int drags = 0, releases = 0;
  m->dragCallback = [&](Control*) { ++drags; };
  m->releaseCallback = [&](Control*) { ++releases; };
  orvo::Slider* w = m->getKnob(2);
  const orvo::GUIQuad k = w->knobRect();
  orvo::Input input;
  // Every knob is tried from a random start, so only the one under the press takes it.
  m->onMouseDown(Control::LEFT, p.rootX(k.centreX()), p.rootY(8), input);
  ASSERT_TRUE(w->isDragging());
  const float x = 0.6f * (200.0f - k.width()) + k.width() * 0.5f;
  m->onMouseDrag(Control::LEFT, p.rootX(x), p.rootY(8), x - k.centreX(), 0, input);
  m->onMouseUp(Control::LEFT, p.rootX(x), p.rootY(8), input);
  EXPECT_NEAR(white, 0.6f, 1e-5f);
  EXPECT_EQ(drags, 1);
  EXPECT_EQ(releases, 1);
  expectTrack();

  // Where no knob lies nothing is grabbed and no callback runs.
  m->onMouseDown(Control::LEFT, p.rootX(190), p.rootY(8), input);
  m->onMouseDrag(Control::LEFT, p.rootX(195), p.rootY(8), 5, 0, input);
  m->onMouseUp(Control::LEFT, p.rootX(195), p.rootY(8), input);
  EXPECT_EQ(drags + releases, 2);
  EXPECT_NEAR(white, 0.6f, 1e-5f);
}

}  // namespace
