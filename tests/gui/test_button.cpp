// Buttons' input: a click needs the press and the release on the button (sliding off cancels,
// sliding back re-arms), a disabled button ignores the mouse but fires on its shortcut, a
// shortcut needs a modifier and exactly its modifiers, and the click names the undo step.
#include <gtest/gtest.h>

#include "core/actionnames.h"
#include "gui/button.h"
#include "gui/input.h"
#include "gui/tabs.h"

namespace {

using orvo::Control;
using orvo::SmartReference;

struct Fixture {
  Fixture() : parent(new Control), button(new orvo::Button("Apply")) {
    orvo::GUIQuad q;
    q.setRect(100, 100, 300, 300);
    parent->setQuad(q);
    q.setRect(10, 10, 60, 34);  // root 110..160 x 110..134
    button->setQuad(q);
    parent->addChild(SmartReference<Control>(button.get()));
    button->clickCallback = [this](orvo::Button* p_sender) {
      ++clicks;
      sender = p_sender;
    };
  }
  SmartReference<Control> parent;
  SmartReference<orvo::Button> button;
  orvo::Input input;
  int clicks = 0;
  orvo::Button* sender = nullptr;
};

TEST(Button, ClickNeedsPressAndReleaseOnTheButton) {
  Fixture f;
  f.button->onMouseDown(Control::LEFT, 120, 120, f.input);
  EXPECT_TRUE(f.button->isPressed());
  f.button->onMouseDrag(Control::LEFT, 170, 120, 50, 0, f.input);  // off the right edge
  EXPECT_FALSE(f.button->isPressed());
  f.button->onMouseUp(Control::LEFT, 170, 120, f.input);
  EXPECT_EQ(f.clicks, 0);

  f.button->onMouseDown(Control::LEFT, 120, 120, f.input);
  f.button->onMouseDrag(Control::LEFT, 170, 120, 50, 0, f.input);
  f.button->onMouseDrag(Control::LEFT, 160, 134, -10, 14, f.input);  // back, on the corner
  EXPECT_TRUE(f.button->isPressed());
  f.button->onMouseUp(Control::RIGHT, 160, 134, f.input);  // other buttons are ignored
  EXPECT_EQ(f.clicks, 0);
  orvo::takePendingActionName();
  f.parent->setUndoLabel("Apply settings");
  f.button->onMouseUp(Control::LEFT, 160, 134, f.input);
  EXPECT_EQ(f.clicks, 1);
  EXPECT_EQ(f.sender, f.button.get());
  EXPECT_FALSE(f.button->isPressed());
  EXPECT_EQ(orvo::takePendingActionName(), "Apply settings");
  f.button->onMouseDown(Control::RIGHT, 120, 120, f.input);
  EXPECT_FALSE(f.button->isPressed());
}

TEST(Button, DisabledIgnoresTheMouseButNotItsShortcut) {
  Fixture f;
  f.button->setShortcut({orvo::MODIFIER_CTRL, orvo::Input::KEY_A});
  f.button->setEnabled(false);
  f.button->onMouseDown(Control::LEFT, 120, 120, f.input);
  f.button->onMouseUp(Control::LEFT, 120, 120, f.input);
  EXPECT_EQ(f.clicks, 0);

  struct Case {
    std::vector<int32_t> held;
    int32_t pressed;
    uint16_t mask;
    bool fires;
  };
  const Case cases[] = {
      {{orvo::Input::KEY_CTRL}, orvo::Input::KEY_A, orvo::MODIFIER_CTRL, true},
      {{orvo::Input::KEY_CTRL, orvo::Input::KEY_SHIFT}, orvo::Input::KEY_A, orvo::MODIFIER_CTRL, false},
      {{}, orvo::Input::KEY_A, orvo::MODIFIER_CTRL, false},
      {{}, orvo::Input::KEY_A, 0, false},  // no modifier: never
      {{orvo::Input::KEY_CTRL}, orvo::Input::KEY_0, orvo::MODIFIER_CTRL, false},
  };
  for (const Case& c : cases) {
    f.clicks = 0;
    f.button->setShortcut({c.mask, orvo::Input::KEY_A});
    orvo::Input input;
    input.beginFrame();
    for (int32_t k : c.held) input.key(k).down = 1;
    input.endFrame(0.0);
    input.beginFrame();
    for (int32_t k : c.held) input.key(k).down = 1;
    input.key(c.pressed).down = 1;
    input.endFrame(0.0);
    Control::broadcastShortcut(f.parent.get(), input);
    EXPECT_EQ(f.clicks, c.fires ? 1 : 0) << "mask " << c.mask << " held " << c.held.size();
  }
}

// A selected tab wider than its shelf scrolls one way only, until its right edge is inside.
TEST(TabShelf, ScrollingToATabWiderThanTheShelfEnds) {
  SmartReference<orvo::TabShelf> shelf(new orvo::TabShelf);
  shelf->addTab("A rather long tab label", "long");
  orvo::GUIQuad q;
  q.setRect(0, 0, 20, 24);
  shelf->setQuad(q);
  const float width = shelf->tabs[0]->getQuad().width();
  ASSERT_GT(width, 20.0f);
  shelf->scrollToSelected();
  const float right = shelf->tabs[0]->getQuad().right();
  EXPECT_LE(right, 20.0f);
  EXPECT_GT(right, 15.0f) << "steps of 5 stop at the first position inside";
}

}  // namespace
