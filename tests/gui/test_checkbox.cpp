// Check box: a left release inside toggles (undo label, write, callback in that order), outside
// it does not; disabled boxes ignore clicks and their shortcut; the box reads the bound value.
#include <gtest/gtest.h>

#include "controlfixture.h"
#include "core/actionnames.h"
#include "gui/checkbox.h"

namespace {

using orvo::CheckBox;
using orvo::Control;
using orvo::Input;
using orvo::SmartReference;

struct Fixture {
  Fixture() : box(new CheckBox("Shadows")), placed(SmartReference<Control>(box.get()), 10, 10, 110, 26) {
    box->bindBool(&value);
    box->clickCallback = [this](Control* p_sender) { seen.push_back(static_cast<CheckBox*>(p_sender)->isChecked()); };
    placed.parent->setUndoLabel("Toggle Shadows");
    orvo::takePendingActionName();
  }
  void click(float p_x, float p_y) {
    box->onMouseDown(Control::LEFT, placed.rootX(5), placed.rootY(5), input);
    box->onMouseUp(Control::LEFT, placed.rootX(p_x), placed.rootY(p_y), input);
  }
  bool value = false;
  SmartReference<CheckBox> box;
  orvo::testing::Placed placed;
  Input input;
  std::vector<bool> seen;
};

TEST(CheckBox, ReleaseInsideTogglesOutsideDoesNot) {
  Fixture f;
  f.click(100, 16);  // the top-right corner counts
  EXPECT_TRUE(f.value);
  EXPECT_EQ(f.seen, std::vector<bool>{true}) << "the callback sees the new value";
  EXPECT_EQ(orvo::takePendingActionName(), "Toggle Shadows");
  EXPECT_FALSE(f.box->isPressed());
  f.click(101, 8);
  EXPECT_TRUE(f.value);
  EXPECT_EQ(f.seen.size(), 1u);
  f.value = false;  // changed elsewhere: the box reads it
  EXPECT_FALSE(f.box->isChecked());
  f.box->setChecked(true);
  EXPECT_TRUE(f.value);
  EXPECT_EQ(f.seen.size(), 1u) << "setChecked runs no callback";
}

TEST(CheckBox, DisabledIgnoresClicksAndShortcut) {
  Fixture f;
  f.box->setShortcut({orvo::MODIFIER_CTRL, Input::KEY_A + 7});  // Ctrl+H
  const Input shortcut = orvo::testing::keyInput({Input::KEY_CTRL}, {Input::KEY_A + 7});
  f.box->setEnabled(false);
  f.click(50, 8);
  Control::broadcastShortcut(f.placed.parent.get(), shortcut);
  EXPECT_FALSE(f.value);
  EXPECT_TRUE(f.seen.empty());
  f.box->setEnabled(true);
  Control::broadcastShortcut(f.placed.parent.get(), shortcut);
  EXPECT_TRUE(f.value);
  Control::broadcastShortcut(f.placed.parent.get(), orvo::testing::keyInput({}, {Input::KEY_A + 7}));
  EXPECT_TRUE(f.value) << "the key without Ctrl does nothing";
}

}  // namespace
