// The tab bar's in-place rename: a double click opens the box over the tab with its label
// selected, the typed name is reported with the old label on Return, and the box closes; the
// double click is timed by the presses' events, not by the passes.
#include <gtest/gtest.h>

#include "controlfixture.h"
#include "gui/framegui.h"
#include "gui/guiclock.h"
#include "gui/input.h"
#include "gui/tabs.h"

namespace {

using orvo::Control;
using orvo::Input;
using orvo::SmartReference;

TEST(TabBar, DoubleClickRenamesTheTabThroughTheTextBox) {
  SmartReference<orvo::TabBar> bar(new orvo::TabBar);
  bar->enableRename();
  bar->addTab("Scene", "scene");
  orvo::GUIQuad q;
  q.setRect(0, 0, 400, 24);
  bar->setQuad(q);
  std::vector<std::string> renamed;
  bar->onTabRenamed = [&](const std::string& p_old, const std::string& p_new) { renamed.push_back(p_old + ":" + p_new); };
  orvo::Tab* tab = bar->getSelectedTab();
  ASSERT_NE(tab, nullptr);
  Input input;
  const float x = tab->getQuad().centreX(), y = 12.0f;
  for (int i = 0; i < 2; ++i) {
    tab->onMouseDown(Control::LEFT, x, y, input);
    tab->onMouseUp(Control::LEFT, x, y, input);
  }
  orvo::TextBox* box = bar->renameBox.get();
  ASSERT_EQ(box->parentControl(), bar.get());
  EXPECT_FALSE(box->isHidden());
  EXPECT_EQ(orvo::getKeyboardFocus().get(), box);
  EXPECT_STREQ(box->getText(), "Scene");
  EXPECT_EQ(box->selectedText(), "Scene");
  box->onTextInput("World");
  box->onKeyDown(orvo::testing::keyInput({}, {Input::KEY_RETURN}));
  EXPECT_EQ(renamed, std::vector<std::string>{"Scene:World"});
  EXPECT_TRUE(box->isHidden());
  EXPECT_EQ(box->parentControl(), nullptr);
  EXPECT_STREQ(tab->getText(), "Scene") << "the owner renames the tab";
  orvo::resetGUIRouting();
}

TEST(Tab, DoubleClickIsTimedByThePressesNotByThePasses) {
  struct Case {
    double gap;      // between the presses' events
    float passStep;  // the frame step of the pass between them
    int doubleClicks;
  };
  for (const Case& c : {Case{0.05, 0.5f, 1}, Case{0.5, 0.02f, 0}}) {
    SmartReference<orvo::Tab> tab(new orvo::Tab);
    int doubleClicks = 0;
    tab->onDoubleClick = [&doubleClicks] { ++doubleClicks; };
    orvo::testing::pressTwiceAtOrigin(*tab, c.gap, c.passStep);
    EXPECT_EQ(doubleClicks, c.doubleClicks) << c.gap;
  }
}

}  // namespace
