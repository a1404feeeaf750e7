// The editor's property panels without a desktop: a float field's slider takes the field's
// response curve (exponent 0 is linear, 2 puts the knob at the square root), and the animation
// table's delete buttons of rows that were rebuilt name no range, while a focused row box keeps
// what was typed and lets go of the ranges when the list changes.
#include <gtest/gtest.h>

#include "editor/animationsetpanel.h"
#include "gui/autowindow.h"
#include "gui/framegui.h"
#include "gui/textbox.h"
#include "editor/matfieldcontrols.h"
#include "material/matfield.h"

namespace {

TEST(MatFieldControls, FloatSliderFollowsTheFieldsCurve) {
  struct Case {
    float exponent, value, knob;
  } cases[] = {{0.0f, 0.25f, 0.25f}, {-3.0f, 0.25f, 0.25f}, {1.0f, 0.5f, 0.5f}, {2.0f, 0.25f, 0.5f}};
  for (const Case& c : cases) {
    float value = c.value;
    orvo::SmartReference<orvo::MatFieldFloat> field(new orvo::MatFieldFloat("Depth", &value, "", 0.0f, 1.0f, c.exponent));
    orvo::MatFieldControls* controls = orvo::matFieldControls(*field);
    ASSERT_TRUE(controls && controls->slider && controls->box) << c.exponent;
    EXPECT_NEAR(controls->slider->valueToPosition(value), c.knob, 1e-6f) << "exponent " << c.exponent;
    EXPECT_EQ(controls->slider->value(), c.value);
  }
}

TEST(MatFieldControls, KindsWithoutControlsGetNone) {
  int32_t seed = 0;
  orvo::SmartReference<orvo::MatFieldDummyInt> dummy(new orvo::MatFieldDummyInt(&seed));
  EXPECT_EQ(orvo::matFieldControls(*dummy), nullptr);
}

TEST(AnimationSetPanel, StaleDeleteButtonDoesNothing) {
  orvo::AnimationSet set;
  set.customAnimations.clear();  // in place of the default range
  set.customAnimations.emplace_back("Custom #1", 10);
  set.customAnimations.emplace_back("Custom #2", 20);
  int first = 0, second = 0;
  set.customAnimations[0].deleteButton = &first;
  set.customAnimations[1].deleteButton = &second;
  // Adding a range rebuilds the rows: the buttons seen before belong to no range any more.
  orvo::addCustomRange(set);
  ASSERT_EQ(set.customAnimations.size(), 3u);
  EXPECT_EQ(set.customAnimations[2].name, "Custom #3");
  EXPECT_FALSE(orvo::deleteCustomRange(set, &first));
  EXPECT_FALSE(orvo::deleteCustomRange(set, nullptr));
  EXPECT_EQ(set.customAnimations.size(), 3u);
  int current = 0;
  set.customAnimations[0].deleteButton = &current;
  EXPECT_TRUE(orvo::deleteCustomRange(set, &current));
  ASSERT_EQ(set.customAnimations.size(), 2u);
  EXPECT_EQ(set.customAnimations[0].name, "Custom #2");
}

// A name box that keeps the focus while a range is added or deleted: what was typed goes to its
// own range, and the box no longer reaches into the list once the rows are rebuilt.
TEST(AnimationSetPanel, AFocusedRowBoxSurvivesTheListChanging) {
  for (bool adding : {true, false}) {
    orvo::AnimationSet set;
    set.customAnimations.clear();
    set.customAnimations.emplace_back("Custom #1", 10);
    set.customAnimations.emplace_back("Custom #2", 20);
    set.customAnimations.shrink_to_fit();  // the next range moves the list
    orvo::SmartReference<orvo::AutoWindow> window(new orvo::AutoWindow);
    set.customPanel = window.get();
    orvo::rebuildAnimationSetCustomPanel(set);
    std::vector<orvo::TextBox*> boxes;
    for (const orvo::SmartReference<orvo::Control>& item : window->items)
      if (auto* box = dynamic_cast<orvo::TextBox*>(item.get())) boxes.push_back(box);
    ASSERT_EQ(boxes.size(), 6u);  // name, start and end of both rows
    orvo::SmartReference<orvo::TextBox> name(boxes[3]);  // the second range's name
    orvo::setKeyboardFocus(orvo::SmartReference<orvo::Control>(name.get()));
    name->selectAll();
    name->onTextInput("Walk");
    if (adding) {
      orvo::addCustomRange(set);
    } else {
      int button = 0;
      set.customAnimations[0].deleteButton = &button;
      ASSERT_TRUE(orvo::deleteCustomRange(set, &button));
    }
    orvo::setKeyboardFocus(nullptr);  // a focus still on the old box would commit into the moved list
    name->onTextInput("Run");
    orvo::setKeyboardFocus(orvo::SmartReference<orvo::Control>(name.get()));
    orvo::setKeyboardFocus(nullptr);
    const size_t walk = adding ? 1 : 0;
    ASSERT_GT(set.customAnimations.size(), walk);
    EXPECT_EQ(set.customAnimations[walk].name, "Walk") << (adding ? "adding" : "deleting");
    std::string shown;
    EXPECT_FALSE(name->converter().toString(shown)) << shown;
    set.customPanel = nullptr;
  }
}

}  // namespace
