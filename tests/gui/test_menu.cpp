// Menus without a frame: row values and shortcut texts, radio check marks, separators and
// the hit test, choosing rows (toggles, submenus, the close chain) and shortcut firing; list
// boxes and menu buttons over their menus.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controlfixture.h"
#include "gui/listbox.h"
#include "gui/menu.h"
#include "gui/menubutton.h"
#include "gui/textlayout.h"

namespace {

using orvo::Control;
using orvo::Input;
using orvo::KeyCombo;
using orvo::Menu;
using orvo::SmartReference;

TEST(Menu, RowsValuesShortcutTextsAndTheHitTest) {
  SmartReference<Menu> menu(new Menu);
  menu->addItem("New");
  menu->addSeparator();
  menu->addItem("Save", {}, {orvo::MODIFIER_CTRL | orvo::MODIFIER_SHIFT, Input::KEY_A + 18});
  // addItem returns the row's index. Separators take an index too, so Quit is row 3, and since no
  // value was given it gets that same number.
  EXPECT_EQ(menu->addItem("Quit"), 3);
  EXPECT_EQ(menu->item(3)->value, 3u);
  EXPECT_EQ(menu->item(2)->shortcutText, "Shift+Ctrl+S");
  EXPECT_EQ(menu->item(9), nullptr);
  float w = 0, h = 0;
  bool sx, sy;
  // The menu is given its own layout size at the origin, so h is its top edge in the hit tests
  // below.
  menu->getLayoutSize(w, h, sx, sy);
  orvo::GUIQuad q;
  q.setRect(0, 0, w, h);
  menu->setQuad(q);
  const Menu::MenuItem* separator = menu->item(1);
  // A row's y counts down from the top of the menu, while itemAt takes a height counted up from
  // the bottom, hence the subtraction from h.
  const float separatorMiddle = h - separator->y - separator->height * 0.5f;
  EXPECT_EQ(menu->itemAt(separatorMiddle), -1);
  EXPECT_EQ(menu->itemAt(h - 0.5f), 0);
  EXPECT_EQ(menu->itemAt(h - menu->item(2)->y - 0.5f), 2);
  EXPECT_EQ(menu->itemAt(-1.0f), -1);
  EXPECT_FALSE(menu->activate(1, true)) << "a separator cannot be chosen";
}

// Labels start after the check column with a space; shortcuts end one space short of the right
// edge. A long label without a shortcut and a long shortcut on a short label must not make the
// shortcut column run into any label, whatever row holds which.
TEST(Menu, ShortcutColumnClearsTheWidestLabel) {
  SmartReference<Menu> menu(new Menu);
  menu->addItem("Save Selected Objects to Library...");
  menu->addItem("Redo Camera", {}, {orvo::MODIFIER_CTRL | orvo::MODIFIER_SHIFT, Input::KEY_A + 24});
  menu->addItem("Viewport to Clipboard", {}, {0, Input::KEY_F1 + 8});
  menu->addItem("Undo", {}, {orvo::MODIFIER_CTRL, Input::KEY_A + 25});
  float w = 0, h = 0;
  bool sx, sy;
  menu->getLayoutSize(w, h, sx, sy);
  const orvo::TextStyle& style = menu->getTextStyle();
  float labels = 0.0f;
  // The widest label is taken over all rows, including the first, which has no shortcut: the
  // shortcuts form one column, so that label limits them as well.
  for (int i = 0; i < 4; ++i) labels = std::max(labels, orvo::measureTextWidth(style, (" " + menu->item(i)->label).c_str()));
  const float check = 16.0f;  // the check mark column
  // Row 0 is left out because it has no shortcut to place; its label already counts in the
  // maximum.
  for (int i = 1; i < 4; ++i) {
    const std::string& shortcut = menu->item(i)->shortcutText;
    ASSERT_FALSE(shortcut.empty()) << i;
    const float shortcutLeft = w - orvo::measureTextWidth(style, (shortcut + " ").c_str());
    EXPECT_GE(shortcutLeft - (check + labels), 8.0f) << menu->item(i)->label << " / " << shortcut;
  }
}

TEST(Menu, RadioModeChecksOnlyTheChosenRow) {
  SmartReference<Menu> menu(new Menu);
  std::vector<std::string> fired;
  for (const char* label : {"A", "B", "C"})
    menu->addItem(label, [&fired, label](Control*) { fired.push_back(label); }, {}, true);
  // In this mode the marks exclude each other, so choosing row 2 must also clear row 0. Setting a
  // mark by setChecked runs no callback, which is why only C is recorded.
  menu->setSelectMode(1);
  menu->setChecked(0, true);
  EXPECT_TRUE(menu->activate(2, true));
  EXPECT_FALSE(menu->isRowChecked(0));
  EXPECT_TRUE(menu->isRowChecked(2));
  EXPECT_EQ(fired, std::vector<std::string>{"C"});
  menu->setChecked(5, true);  // out of range: every mark cleared
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(menu->isRowChecked(i)) << i;
  // The check is asked when the row is chosen: activate returns false and the callback stays
  // silent, so the count remains 1.
  menu->setItemEnabledCheck(1, [](int) { return false; });
  EXPECT_FALSE(menu->activate(1, true));
  EXPECT_EQ(fired.size(), 1u);
}

TEST(Menu, SubmenuRowsChooseNothingAndSubmenuRowsCloseTheChain) {
  SmartReference<Menu> menu(new Menu);
  Menu* sub = menu->addSubmenu("More");
  int fired = 0;
  sub->addItem("Deep", [&fired](Control*) { ++fired; });
  EXPECT_EQ(sub->getParentMenu(), menu.get());
  // activate returns true here although nothing was chosen, so callers cannot take true to mean
  // that the menu should close; closeRequested tells them that.
  EXPECT_TRUE(menu->activate(0, true));
  EXPECT_FALSE(menu->closeRequested) << "a row with a submenu closes nothing";
  // The request climbs through the parent menus, so one choice deep down closes each menu above
  // it.
  EXPECT_TRUE(sub->activate(0, true));
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(sub->closeRequested);
  EXPECT_TRUE(menu->closeRequested) << "the parent chain is asked to close";
}

TEST(Menu, ShortcutsNeedTheirExactModifiersAndReachSubmenus) {
  SmartReference<Menu> menu(new Menu);
  std::vector<std::string> fired;
  menu->addItem("Plain", [&](Control*) { fired.push_back("Plain"); }, {0, Input::KEY_A + 15});  // P
  Menu* sub = menu->addSubmenu("Export");
  sub->addItem("Save", [&](Control*) { fired.push_back("Save"); },
               {orvo::MODIFIER_CTRL | orvo::MODIFIER_SHIFT, Input::KEY_A + 18});
  // P has no modifiers and so never fires as a shortcut; Ctrl+S in the next call lacks the Shift
  // that the row asks for.
  menu->handleShortcut(orvo::testing::keyInput({}, {Input::KEY_A + 15}));
  menu->handleShortcut(orvo::testing::keyInput({Input::KEY_CTRL}, {Input::KEY_A + 18}));
  EXPECT_TRUE(fired.empty());
  // The key goes to the outer menu only, which passes it on to the submenu although that was never
  // opened.
  menu->handleShortcut(orvo::testing::keyInput({Input::KEY_CTRL, Input::KEY_SHIFT}, {Input::KEY_A + 18}));
  EXPECT_EQ(fired, std::vector<std::string>{"Save"});
}

TEST(ListBox, ChoosingWritesTheIndexWithSelectBeforeChange) {
  SmartReference<orvo::ListBox> list(new orvo::ListBox("Pan Limits"));
  // -1 matches no row, so the list starts without a selection.
  int32_t value = -1;
  list->bindInt(&value);
  for (const char* label : {"None", "Locked", "Y-Only"}) list->addLabel(label);
  EXPECT_EQ(list->selectedIndex(), -1);
  std::vector<std::string> events;
  // The callbacks log the bound value to show when it is written: onSelect still sees the old 1,
  // onChange already the new 2.
  list->onSelect.set([&](int p_old, int p_new) {
    events.push_back("select:" + std::to_string(p_old) + ":" + std::to_string(p_new) + " value " + std::to_string(value));
  });
  list->onChange = [&](Control*) { events.push_back("change value " + std::to_string(value)); };
  // With false as second argument the value is written but neither callback runs, which suits
  // changes made by code and not by the user.
  EXPECT_TRUE(list->selectIndex(1, false));
  EXPECT_EQ(value, 1);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(list->selectIndex(2, true));
  EXPECT_EQ(events, (std::vector<std::string>{"select:1:2 value 1", "change value 2"}));
  EXPECT_EQ(list->selectName("Lock", false), -1) << "a prefix is no match";
  // An index out of range is refused as a whole: the bound value and the selected label stay as
  // they were.
  EXPECT_FALSE(list->selectIndex(7, false));
  EXPECT_EQ(value, 2);
  EXPECT_EQ(list->selectedLabel(), "Y-Only");
  value = 0;  // set behind its back: re-selected on the next tick
  // The list learns of outside writes only here, by comparing the bound value with its selection,
  // so the mark lags until the next tick.
  list->animateSelf();
  EXPECT_TRUE(list->menu()->isRowChecked(0));
}

TEST(MenuButton, PickingTheSelectedItemAgainRunsNoCallback) {
  SmartReference<orvo::MenuButton> button(new orvo::MenuButton("Mode"));
  int32_t value = -1;
  button->tracker().bindInt(&value);
  button->addItem("Fast");
  button->addItem("Exact");
  int calls = 0;
  button->selectionCallback = [&](Control*) { ++calls; };
  EXPECT_TRUE(button->menu->activate(1, true));
  EXPECT_EQ(value, 1);
  EXPECT_EQ(calls, 1);
  // The row is still accepted, hence true, but the value does not change and so the callback is
  // skipped.
  EXPECT_TRUE(button->menu->activate(1, true));
  EXPECT_EQ(calls, 1);
  // Turning the mark off also clears the one already on row 1, and from then on a repeated pick
  // counts as a new one.
  button->setMarkSelected(false);
  EXPECT_TRUE(button->menu->activate(1, true));
  EXPECT_EQ(calls, 2) << "without the mark every pick runs the callback";
  EXPECT_FALSE(button->menu->isRowChecked(1));
}

}  // namespace
