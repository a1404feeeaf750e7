// kvtool gui run: the value controls and menus: add checkbox|slider|spinner|multislider|dial|
// textbox|listbox|menubutton|drawer|tabbar, end (of a drawer's content), contextmenu, menu (the
// title bar's menu bar), set, open, and the prints value, text, menus, commits and clipboard.
// Value controls are bound to a variable of their own name; their callbacks append NAME.EVENT
// to the run's log, menu rows of menu and contextmenu "menu:LABEL".
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gui/aboutimage.h"
#include "gui/autowindow.h"
#include "gui/checkbox.h"
#include "gui/clipboard.h"
#include "gui/colorpicker.h"
#include "gui/contextmenu.h"
#include "gui/dial.h"
#include "gui/discloseable.h"
#include "gui/drawer.h"
#include "gui/guiroot.h"
#include "gui/listbox.h"
#include "gui/menubar.h"
#include "gui/menubutton.h"
#include "gui/multislider.h"
#include "gui/slider.h"
#include "gui/spinner.h"
#include "gui/tabs.h"
#include "gui/textbox.h"
#include "gui/titlebar.h"
#include "gui/uiframe.h"
#include "gui/windowcolumn.h"
#include "gui/windowdock.h"
#include "gui/windowrow.h"
#include "gui/windowstack.h"
#include "kvtool_gui_run.h"
#include "kvtool_guitarget.h"

namespace kvtool {

namespace {

using orvo::Control;
using orvo::Menu;
using orvo::SmartReference;

// The kind names the one Variable member that a control is bound to. runSet and printValue switch
// on it, so the member whose address goes to bindFloat, bindInt, bindBool or bindString has to
// match the kind given to variable(); with a mismatch, "set" would write a member the control
// doesn't look at.
enum class VarKind { FLOAT, INT, BOOL, STRING };

// One bound variable; its address stays put for the run.
struct Variable {
  VarKind kind = VarKind::FLOAT;
  float f = 0.0f;
  // The start value for list boxes and menu buttons, which bind this member as it stands. An int
  // text box sets it to 0 first, so it doesn't start out showing -1.
  int32_t i = -1;
  bool b = false;
  std::string s;
};

// What this group of commands remembers between script lines and passes. The variables are keyed
// by control name; multisliders, drawers and tab bars have no entry, so "set" on one of them
// answers "no variable". The menu lists hold counted references, so a menu that has closed can
// still be asked isOpen() until trackOpenMenus drops it.
struct ControlsRun {
  std::map<std::string, std::unique_ptr<Variable>> variables;
  // Open drawers whose content later adds go to: the drawer's panel name and the panel before.
  std::vector<std::pair<std::string, std::string>> drawers;
  // Menus seen open, in the order they opened.
  std::vector<SmartReference<Menu>> openOrder;
  // Every menu made by the script, with the title that opens it ("" for context menus).
  std::vector<std::pair<SmartReference<Menu>, std::string>> known;
};

// The state hangs on the RunState rather than on a global, so it belongs to one run and the
// command, print, point and hook functions below reach the same object through it.
ControlsRun& run(RunState& r_state) { return r_state.ext<ControlsRun>(); }

// Makes a fresh Variable with the defaults above, whatever the name held before, and returns it by
// reference so that the caller can set a start value and bind the address of the matching member.
Variable& variable(RunState& r_state, const std::string& p_name, VarKind p_kind) {
  std::unique_ptr<Variable>& slot = run(r_state).variables[p_name];
  slot.reset(new Variable);
  slot->kind = p_kind;
  return *slot;
}

// Splits with std::getline, which decides the edge cases: "a,,b" gives "a", "" and "b", while "a,"
// gives just "a" and an empty text gives no parts. There is no escape for the separator, so a
// label in a comma list cannot contain a comma.
std::vector<std::string> splitList(const std::string& p_text, char p_separator = ',') {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(p_text);
  while (std::getline(in, part, p_separator)) parts.push_back(part);
  return parts;
}

// Returns the menu it was given so that a call can wrap the expression that creates it, as runMenu
// does. The entry adds a reference, which trackOpenMenus takes into account when it decides
// whether a menu is still in use elsewhere.
Menu* trackMenu(RunState& r_state, Menu* p_menu, const std::string& p_title) {
  run(r_state).known.push_back({SmartReference<Menu>(p_menu), p_title});
  return p_menu;
}

// Rows of "menu" and "contextmenu": LABEL, LABEL=COMBO, -, >LABEL ... <, *LABEL.
std::string fillMenu(RunState& r_state, Menu* p_menu, const std::vector<std::string>& p_items) {
  // The innermost submenu being filled is at the back, and the menu passed in stays at the front.
  // For the items ">Recent", "a", "<", "b" the stack grows to two, "a" goes into Recent, "<" drops
  // back to one, and "b" lands in the outer menu.
  std::vector<Menu*> stack{p_menu};
  for (const std::string& item : p_items) {
    Menu* menu = stack.back();
    if (item == "-") {
      menu->addSeparator();
    } else if (item == "<") {
      // The front entry is the caller's menu and must not be popped, since the next item would
      // then call back() on an empty vector. Rows added before a bad item stay in the menu.
      if (stack.size() == 1) return "'<' without a submenu";
      stack.pop_back();
    } else if (!item.empty() && item[0] == '>') {
      Menu* sub = menu->addSubmenu(item.substr(1).c_str());
      // The submenu is known by its label without the ">", the same text as its row.
      trackMenu(r_state, sub, item.substr(1));
      stack.push_back(sub);
    } else {
      // An empty item also ends up here and becomes a row with an empty label, which the prints
      // below treat like a separator.
      std::string label = item;
      bool checked = false;
      if (!label.empty() && label[0] == '*') {
        label = label.substr(1);
        checked = true;
        // One checked row turns the whole menu into a checkable one. Rows already there were added
        // before the mode changed, so they are switched to toggling by hand; later rows get it
        // from the select mode passed to addItem. With "A", "*B", "C", row A is changed here,
        // while B and C see mode 1 when they are added.
        menu->setSelectMode(1);
        for (const SmartReference<Menu::MenuItem>& row : menu->items) row->toggles = true;
      }
      orvo::KeyCombo combo;
      // The star is gone by now, so "*Grid=G" gives the label "Grid" and the shortcut text "G".
      // The split is at the first "=", so a label cannot contain that sign.
      const size_t eq = label.find('=');
      if (eq != std::string::npos) {
        if (!runKeyCombo(label.substr(eq + 1), combo)) return "unknown shortcut '" + label.substr(eq + 1) + "'";
        label = label.substr(0, eq);
      }
      RunState* state = &r_state;
      // The callback holds a copy of the label, because the local one ends with this loop step,
      // and a plain pointer to the run state, which therefore has to outlive the menu's use.
      const int index = menu->addItem(
          label.c_str(), [state, label](Control*) { state->log.push_back("menu:" + label); }, combo,
          menu->getSelectMode() == 1, nullptr);
      // Checking needs the index that addItem returned, so it cannot be done while the star is
      // being read.
      if (checked) menu->setChecked(index, true);
    }
  }
  return "";
}

// The optional shortcut is parsed before the variable is made and before the box joins the panel,
// so an unknown one ends the command with nothing left behind.
std::string addCheckbox(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 4 && !(p_t.size() == 6 && p_t[4] == "shortcut")) return "add checkbox NAME LABEL [shortcut COMBO]";
  SmartReference<orvo::CheckBox> box(new orvo::CheckBox(p_t[3].c_str()));
  if (p_t.size() == 6) {
    orvo::KeyCombo combo;
    if (!runKeyCombo(p_t[5], combo)) return "unknown shortcut '" + p_t[5] + "'";
    box->setShortcut(combo);
  }
  box->bindBool(&variable(r_state, p_t[2], VarKind::BOOL).b);
  const std::string name = p_t[2];
  RunState* state = &r_state;
  box->clickCallback = [state, name](Control*) { state->logEvent(name, "change"); };
  return r_state.addToPanel(name, SmartReference<Control>(box.get()));
}

// Options come in pairs after six fixed tokens, so the token count has to be even: "add slider s
// Size 0 10 exp 2" has eight. An odd count is answered with the usage text instead of dropping the
// last word.
std::string addSlider(RunState& r_state, const Tokens& p_t) {
  float minimum = 0.0f, maximum = 1.0f;
  if (p_t.size() < 6 || p_t.size() % 2 != 0 || !runFloat(p_t[4], minimum) || !runFloat(p_t[5], maximum))
    return "add slider NAME LABEL MIN MAX [exp E] [center C]";
  SmartReference<orvo::Slider> slider(new orvo::Slider(p_t[3].c_str()));
  slider->setRange(minimum, maximum);
  for (size_t i = 6; i + 1 < p_t.size(); i += 2) {
    float v = 0.0f;
    if (!runFloat(p_t[i + 1], v)) return "not a number '" + p_t[i + 1] + "'";
    if (p_t[i] == "exp") {
      slider->setExponent(v);
    } else if (p_t[i] == "center") {
      slider->setCenter(v);
    } else {
      return "unknown slider option '" + p_t[i] + "'";
    }
  }
  Variable& v = variable(r_state, p_t[2], VarKind::FLOAT);
  // A new variable holds 0, which may lie outside the range: with MIN 10 and MAX 20 the slider
  // would start below its minimum. The value is put in place before binding.
  v.f = minimum;
  slider->bindFloat(&v.f);
  const std::string name = p_t[2];
  RunState* state = &r_state;
  // Two events are logged so that a script can tell the changes during a drag from the end of it.
  slider->onChange = [state, name](Control*) { state->logEvent(name, "change"); };
  slider->onRelease = [state, name](Control*) { state->logEvent(name, "release"); };
  return r_state.addToPanel(name, SmartReference<Control>(slider.get()));
}

// Binds a FLOAT variable that starts at 0. A bad step returns before the variable exists, so a
// later "set" on that name doesn't find a half-made control.
std::string addSpinner(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 4 && !(p_t.size() == 6 && p_t[4] == "step")) return "add spinner NAME LABEL [step S]";
  SmartReference<orvo::Spinner> spinner(new orvo::Spinner(p_t[3].c_str()));
  if (p_t.size() == 6) {
    float step = 0.0f;
    if (!runFloat(p_t[5], step)) return "not a number '" + p_t[5] + "'";
    spinner->setStep(step);
  }
  spinner->bindFloat(&variable(r_state, p_t[2], VarKind::FLOAT).f);
  const std::string name = p_t[2];
  RunState* state = &r_state;
  spinner->changeCallback = [state, name](Control*) { state->logEvent(name, "change"); };
  return r_state.addToPanel(name, SmartReference<Control>(spinner.get()));
}

// The knobs keep their own values and no Variable is made. That is why printValue has a separate
// branch for multisliders that reads the knobs back.
std::string addMultislider(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 4) return "add multislider NAME V,V,...";
  SmartReference<orvo::MultiSlider> slider(new orvo::MultiSlider);
  int index = 0;
  for (const std::string& part : splitList(p_t[3])) {
    float v = 0.0f;
    if (!runFloat(part, v)) return "not a number '" + part + "'";
    std::string label(1, 'k');
    // Knobs are labelled by their position in the list: "0.1,0.5" makes k0 at 0.1 and k1 at 0.5.
    label += std::to_string(index++);
    slider->addKnob(label.c_str(), v);
  }
  const std::string name = p_t[2];
  RunState* state = &r_state;
  slider->dragCallback = [state, name](Control*) { state->logEvent(name, "change"); };
  slider->releaseCallback = [state, name](Control*) { state->logEvent(name, "release"); };
  return r_state.addToPanel(name, SmartReference<Control>(slider.get()));
}

// All stops are parsed before the dial or its variable is made, so one bad value rejects the
// command as a whole.
std::string addDial(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 4) return "add dial NAME V[:LABEL],...";
  std::vector<orvo::DialStop> stops;
  for (const std::string& part : splitList(p_t[3])) {
    orvo::DialStop stop;
    const size_t colon = part.find(':');
    // Without a colon, find gives npos and substr(0, npos) is the whole part, so "1" is a value
    // with no label. For "0.5:half" the colon is at 3, which leaves "0.5" as the value and "half"
    // as the label.
    if (!runFloat(part.substr(0, colon), stop.value)) return "not a number '" + part + "'";
    if (colon != std::string::npos) stop.label = part.substr(colon + 1);
    stops.push_back(stop);
  }
  SmartReference<orvo::Dial> dial(new orvo::Dial);
  dial->setStops(std::move(stops));
  Variable& v = variable(r_state, p_t[2], VarKind::FLOAT);
  dial->bindFloat(&v.f);
  // Comes after setStops and bindFloat, since selecting the first stop needs the stops to be there
  // and the variable to be bound.
  dial->selectIndex(0);
  dial->setStretch(true, false);
  return r_state.addToPanel(p_t[2], SmartReference<Control>(dial.get()));
}

// The type word picks the variable's kind and the bind call. INIT and "password" are both
// optional, and next points at the first token not yet used, so what is left over can be checked
// after the type has been handled.
std::string addTextbox(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() < 4) return "add textbox NAME float|int|string [INIT] [password]";
  SmartReference<orvo::TextBox> box(new orvo::TextBox);
  size_t next = 4;
  // The word "password" in the INIT place is read as the flag, so a text box cannot be given that
  // word as its start text here; "set" can store it afterwards.
  const bool hasInit = p_t.size() > 4 && p_t[4] != "password";
  const std::string init = hasInit ? p_t[next++] : std::string();
  if (p_t[3] == "float") {
    Variable& v = variable(r_state, p_t[2], VarKind::FLOAT);
    if (hasInit && !runFloat(init, v.f)) return "not a number '" + init + "'";
    box->bindFloat(&v.f);
  } else if (p_t[3] == "int") {
    Variable& v = variable(r_state, p_t[2], VarKind::INT);
    v.i = 0;
    if (hasInit && !runInt(init, v.i)) return "not a number '" + init + "'";
    box->bindInt(&v.i);
  } else if (p_t[3] == "string") {
    Variable& v = variable(r_state, p_t[2], VarKind::STRING);
    v.s = init;
    box->bindString(&v.s);
  } else {
    return "add textbox NAME float|int|string [INIT] [password]";
  }
  if (next < p_t.size()) {
    // The flag has to be the last token. With "string abc password" next is 5 of 6 tokens and
    // passes; any further word gives the usage text.
    if (p_t[next] != "password" || next + 1 != p_t.size()) return "add textbox NAME float|int|string [INIT] [password]";
    box->setPassword();
  }
  const std::string name = p_t[2];
  RunState* state = &r_state;
  box->onChange = [state, name](Control*) { state->logEvent(name, "change"); };
  box->setStretch(true, false);
  return r_state.addToPanel(name, SmartReference<Control>(box.get()));
}

// The variable holds an index and starts at -1. Each selection is logged with both indices, so
// going from -1 to row 2 appears as the event "select:-1:2", next to the separate "change" event.
std::string addListbox(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 5) return "add listbox NAME CAPTION ITEM,...";
  SmartReference<orvo::ListBox> list(new orvo::ListBox(p_t[3].c_str()));
  for (const std::string& item : splitList(p_t[4])) list->addLabel(item.c_str());
  Variable& v = variable(r_state, p_t[2], VarKind::INT);
  list->bindInt(&v.i);
  const std::string name = p_t[2];
  RunState* state = &r_state;
  list->onChange = [state, name](Control*) { state->logEvent(name, "change"); };
  list->onSelect.set([state, name](int p_previous, int p_new) {
    state->logEvent(name, "select:" + std::to_string(p_previous) + ":" + std::to_string(p_new));
  });
  trackMenu(r_state, list->menu().get(), "");
  return r_state.addToPanel(name, SmartReference<Control>(list.get()));
}

// The index is bound through the button's tracker, not the button itself. A drop is logged with
// its path, so a script can check which one arrived.
std::string addMenubutton(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 5) return "add menubutton NAME LABEL ITEM,...";
  SmartReference<orvo::MenuButton> button(new orvo::MenuButton(p_t[3].c_str()));
  for (const std::string& item : splitList(p_t[4])) button->addItem(item.c_str());
  Variable& v = variable(r_state, p_t[2], VarKind::INT);
  button->tracker().bindInt(&v.i);
  const std::string name = p_t[2];
  RunState* state = &r_state;
  button->selectionCallback = [state, name](Control*) { state->logEvent(name, "change"); };
  button->dropCallback.set([state, name](const char* p_path) { state->logEvent(name, std::string("drop:") + p_path); });
  trackMenu(r_state, button->menu.get(), "");
  return r_state.addToPanel(name, SmartReference<Control>(button.get()));
}

// Opens a nesting level: it makes the drawer, adds it to the current panel, then makes its content
// window the current panel under the name NAME#content. runEnd takes the level off again.
std::string addDrawer(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 4 && !(p_t.size() == 5 && p_t[4] == "closed")) return "add drawer NAME TITLE [closed]";
  SmartReference<orvo::Drawer> drawer(new orvo::Drawer(p_t[3].c_str()));
  SmartReference<orvo::AutoWindow> content(new orvo::AutoWindow);
  drawer->setContent(SmartReference<orvo::AutoWindow>(content.get()));
  const std::string name = p_t[2];
  RunState* state = &r_state;
  drawer->onToggle = [state, name]() { state->logEvent(name, "toggle"); };
  // Must succeed before the current panel changes. Had the level been pushed first, a failed add
  // would leave later commands filling a drawer that no panel shows.
  const std::string problem = r_state.addToPanel(name, SmartReference<Control>(drawer.get()));
  if (!problem.empty()) return problem;
  // Later adds go to the content until "end".
  const std::string panel = name + "#content";
  r_state.panels[panel] = content;
  // Saves the outer panel's name while r_state.panel still holds it; the next line overwrites it.
  run(r_state).drawers.push_back({panel, r_state.panel});
  r_state.panel = panel;
  if (p_t.size() == 5) drawer->setOpen(false);
  return "";
}

// Closes the innermost open level, which is either a block registered by another command group or
// a drawer. A block counts as innermost when its panel is the current one. With a block opened
// inside a drawer, the first "end" closes the block and restores the drawer's content panel; the
// second no longer matches a block and closes the drawer.
std::string runEnd(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 1) return "end";
  if (!r_state.blocks.empty() && r_state.blocks.back().panel == r_state.panel) {
    // The block is moved out and popped, and the panel restored, before close runs, so that close
    // sees the state of the outer level and the block it belongs to stays alive during the call.
    RunState::Block block = std::move(r_state.blocks.back());
    r_state.blocks.pop_back();
    r_state.panel = block.outer;
    return block.close(r_state);
  }
  ControlsRun& c = run(r_state);
  if (c.drawers.empty()) return "end without a drawer";
  // Copied before pop_back, which destroys the string it comes from.
  const std::string outer = c.drawers.back().second;
  c.drawers.pop_back();
  r_state.panel = outer;
  // The drawer's size changed with its content: its panel lays out again.
  if (orvo::AutoWindow* window = r_state.panelWindow(outer)) window->layout();
  return "";
}

// Renames are logged with both names, as "renamed:OLD:NEW". The selection callback can be handed a
// null tab, for which nothing is logged.
std::string addTabbar(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 4 && !(p_t.size() == 5 && p_t[4] == "rename")) return "add tabbar NAME LABEL,... [rename]";
  SmartReference<orvo::TabBar> bar(new orvo::TabBar);
  for (const std::string& label : splitList(p_t[3])) bar->addTab(label.c_str(), label.c_str());
  if (p_t.size() == 5) bar->enableRename();
  const std::string name = p_t[2];
  RunState* state = &r_state;
  bar->onTabRenamed = [state, name](const std::string& p_old, const std::string& p_new) {
    state->logEvent(name, "renamed:" + p_old + ":" + p_new);
  };
  bar->onTabSelected = [state, name](const orvo::Tab* p_tab) {
    if (p_tab) state->logEvent(name, std::string("selected:") + p_tab->getText());
  };
  bar->setStretch(true, false);
  return r_state.addToPanel(name, SmartReference<Control>(bar.get()));
}

// A context-menu provider building the rows anew at every right click.
template <class Provider>
void provideMenu(RunState& r_state, Provider& r_provider, const std::vector<std::string>& p_items) {
  // The provider outlives this call, so it captures the item list by value and the run state by
  // pointer.
  RunState* state = &r_state;
  r_provider.set([state, p_items](float, float, const orvo::Input&) -> orvo::ContextMenu* {
    orvo::ContextMenu* menu = new orvo::ContextMenu;
    // The result is dropped on purpose: runContextmenu has already run the same items through
    // fillMenu and refused bad ones.
    fillMenu(*state, menu, p_items);
    // The known list takes a reference to the new menu, which is otherwise returned as a bare
    // pointer.
    trackMenu(*state, menu, "");
    return menu;
  });
}

// The provider members sit on unrelated control classes, so the type code picks the cast. The
// comparison is by exact code: a control with another code goes to the default branch, which asks
// for a script box's provider before giving up.
std::string runContextmenu(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "contextmenu NAME ITEM,...";
  Control* control = r_state.findControl(p_t[1]);
  if (!control) return "no control '" + p_t[1] + "'";
  const std::vector<std::string> items = splitList(p_t[2]);
  // Checked once here, so that a bad row stops the script instead of the click.
  SmartReference<Menu> probe(new Menu);
  // Submenus of the probe are put on the known list too. Once the probe is gone that list holds
  // the last reference to them, and the next trackOpenMenus clears them out.
  const std::string problem = fillMenu(r_state, probe.get(), items);
  if (!problem.empty()) return problem;
  switch (control->typeCode()) {
    case orvo::AutoWindow::kTypeCode:
      provideMenu(r_state, static_cast<orvo::AutoWindow*>(control)->contextMenuCallback, items);
      return "";
    case orvo::CheckBox::kTypeCode:
      provideMenu(r_state, static_cast<orvo::CheckBox*>(control)->contextMenuProvider, items);
      return "";
    case orvo::Slider::kTypeCode:
      provideMenu(r_state, static_cast<orvo::Slider*>(control)->contextMenuProvider, items);
      return "";
    case orvo::ListBox::kTypeCode:
      provideMenu(r_state, static_cast<orvo::ListBox*>(control)->contextMenuProvider, items);
      return "";
    case orvo::Drawer::kTypeCode:
      provideMenu(r_state, static_cast<orvo::Drawer*>(control)->contextMenuProvider, items);
      return "";
    default:
      if (RunMenuProvider* provider = scriptBoxMenuProvider(control)) {
        provideMenu(r_state, *provider, items);
        return "";
      }
      return "'" + p_t[1] + "' takes no context menu";
  }
}

// The title bar's menu bar, registered with the editor as "mainmenu" so that its shortcuts fire.
orvo::MenuBar* mainMenuBar() {
  // Any missing link on the way from the main frame to its bar gives null, which runMenu and
  // pointOnMenuBar turn into their own messages. The bar's type code is compared before the cast,
  // because the title bar hands it out as a plain Control.
  orvo::UIFrame* main = orvo::UIFrame::getMainFrame();
  orvo::GUIRoot* root = main ? main->getRoot() : nullptr;
  Control* titleBar = root ? root->getTitleBar() : nullptr;
  if (!titleBar) return nullptr;
  Control* bar = static_cast<orvo::TitleBar*>(titleBar)->getMenuBar();
  return bar && bar->typeCode() == orvo::MenuBar::kTypeCode ? static_cast<orvo::MenuBar*>(bar) : nullptr;
}

// Items are separate tokens here, not a comma list as in contextmenu, so their labels may contain
// commas. A title alone is accepted and makes an empty menu.
std::string runMenu(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() < 2) return "menu TITLE ITEM...";
  orvo::MenuBar* bar = mainMenuBar();
  if (!bar) return "the main frame has no title bar (main ... title)";
  Menu* menu = trackMenu(r_state, bar->addMenu(p_t[1].c_str()), p_t[1]);
  const std::string problem = fillMenu(r_state, menu, std::vector<std::string>(p_t.begin() + 2, p_t.end()));
  if (!problem.empty()) return problem;
  // The title bar places the bar by its size, taking the root's whole rectangle as the frame does.
  Control* titleBar = bar->parentControl();
  Control* root = titleBar ? titleBar->parentControl() : nullptr;
  if (root) {
    orvo::GUIQuad q;
    q.setRect(0.0f, 0.0f, root->getQuad().width(), root->getQuad().height());
    titleBar->setQuad(q);
  }
  return "";
}

// Writes the variable directly and calls no callback, so the log gets no "change" event from this
// command itself. It needs a variable of that name; a control bound to something else can be
// printed by "print value" but not set here.
std::string runSet(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "set NAME VALUE";
  auto it = run(r_state).variables.find(p_t[1]);
  if (it == run(r_state).variables.end()) return "no variable '" + p_t[1] + "'";
  Variable& v = *it->second;
  switch (v.kind) {
    case VarKind::FLOAT:
      // Negative zero is written as a literal, so its sign doesn't depend on how runFloat parses
      // the text.
      if (p_t[2] == "-0") {
        v.f = -0.0f;
      } else if (!runFloat(p_t[2], v.f)) {
        return "not a number '" + p_t[2] + "'";
      }
      break;
    case VarKind::INT:
      if (!runInt(p_t[2], v.i)) return "not a number '" + p_t[2] + "'";
      break;
    case VarKind::BOOL:
      // Text other than "1" and "true" counts as false and gives no error, unlike a bad number.
      v.b = p_t[2] == "1" || p_t[2] == "true";
      break;
    case VarKind::STRING:
      v.s = p_t[2];
      break;
  }
  return "";
}

// Works on two kinds of control, tried in turn by type code. Other names, and names not found at
// all, get the "no drawer" message.
std::string runOpen(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3 || (p_t[2] != "0" && p_t[2] != "1")) return "open NAME 0|1";
  Control* control = r_state.findControl(p_t[1]);
  if (control && control->typeCode() == orvo::Discloseable::kTypeCode) {
    static_cast<orvo::Discloseable*>(control)->setOpen(p_t[2] == "1");
    return "";
  }
  if (!control || control->typeCode() != orvo::Drawer::kTypeCode) return "no drawer '" + p_t[1] + "'";
  static_cast<orvo::Drawer*>(control)->setOpen(p_t[2] == "1");
  return "";
}

// Looks for the value in a fixed order: controls that carry their own value (multislider, about
// image, colour picker), then the variable of that name, then the text form of a control bound to
// a variable made elsewhere. The control may be null throughout, since a name can still match a
// variable and dynamic_cast on null gives null.
std::string printValue(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print value NAME";
  Control* control = r_state.findControl(p_t[2]);
  if (control && control->typeCode() == orvo::MultiSlider::kTypeCode) {
    auto* slider = static_cast<orvo::MultiSlider*>(control);
    std::string out;
    for (size_t i = 0; i < slider->knobCount(); ++i) out += (i ? ", " : "") + runNum(slider->getKnob(i)->value());
    r_state.print("value=[" + out + "]");
    return "";
  }
  if (auto* about = dynamic_cast<orvo::AboutImage*>(control)) {
    r_state.print("value=" + runNum(about->shake));
    return "";
  }
  if (control && control->typeCode() == orvo::ColorPicker::kTypeCode) {
    const orvo::ColorRGBA c = static_cast<orvo::ColorPicker*>(control)->getColor();
    r_state.print("value=[" + runNum(c.r) + ", " + runNum(c.g) + ", " + runNum(c.b) + "]");
    return "";
  }
  auto it = run(r_state).variables.find(p_t[2]);
  if (it == run(r_state).variables.end()) {
    // A value control bound to another owner's variable (a material field's): its text form.
    auto* tracker = dynamic_cast<orvo::ValueTracker*>(control);
    std::string text;
    if (!tracker || !tracker->converter().toString(text)) return "no variable '" + p_t[2] + "'";
    r_state.print("value=" + text);
    return "";
  }
  const Variable& v = *it->second;
  switch (v.kind) {
    case VarKind::FLOAT: r_state.print("value=" + runNum(v.f)); break;
    case VarKind::INT: r_state.print("value=" + std::to_string(v.i)); break;
    case VarKind::BOOL: r_state.print(std::string("value=") + (v.b ? "1" : "0")); break;
    case VarKind::STRING: r_state.print("value=" + guiJsonString(v.s)); break;
  }
  return "";
}

// Accepts two type codes, because a double-click text has a code of its own although it is read
// through the same TextBox members.
std::string printText(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print text NAME";
  Control* control = r_state.findControl(p_t[2]);
  const bool inPlace = control && control->typeCode() == orvo::DoubleClickText::kTypeCode;
  if (!control || (control->typeCode() != orvo::TextBox::kTypeCode && !inPlace)) return "no text box '" + p_t[2] + "'";
  auto* box = static_cast<orvo::TextBox*>(control);
  std::string line = "text={\"text\": " + guiJsonString(box->getText()) + ", \"caret\": " +
                     std::to_string(box->getCaret()) + ", \"anchor\": " + std::to_string(box->getAnchor());
  // A double-click text also tells whether it edits.
  if (inPlace) line += std::string(", \"editing\": ") + (static_cast<orvo::DoubleClickText*>(control)->isEditing() ? "true" : "false");
  r_state.print(line + "}");
  return "";
}

// The row label that opens the menu as a submenu, else its menu-bar title, else "".
std::string menuTitle(RunState& r_state, const Menu* p_menu) {
  // The parent comes first because a shown submenu is best named by the row it hangs on. Rows
  // without a submenu give a null pointer here and never match.
  if (const Menu* parent = p_menu->getParentMenu())
    for (const SmartReference<Menu::MenuItem>& row : parent->items)
      if (row->submenu.get() == p_menu) return row->label;
  for (const auto& [menu, title] : run(r_state).known)
    if (menu.get() == p_menu) return title;
  return "";
}

// The menus shown in the frames (open, then pending), in the order of the frame lists.
std::vector<Menu*> shownMenus() {
  std::vector<Menu*> menus;
  auto scan = [&menus](const std::vector<orvo::UIFrame*>& p_frames) {
    for (orvo::UIFrame* f : p_frames) {
      // Frames with no root or no dock are passed over, as they have no windows to search. The
      // dynamic_cast below accepts Menu and the classes derived from it, so context menus are
      // included.
      orvo::WindowDock* dock = f->getRoot() ? f->getRoot()->getDock() : nullptr;
      if (!dock) continue;
      for (const SmartReference<orvo::WindowColumn>& column : dock->getColumns())
        for (const SmartReference<orvo::WindowRow>& row : column->getRows())
          for (const SmartReference<orvo::WindowStack>& stack : row->getStacks())
            for (const SmartReference<orvo::Window>& window : stack->getWindows())
              if (Menu* menu = dynamic_cast<Menu*>(window.get()); menu && menu->isOpen()) menus.push_back(menu);
    }
  };
  scan(orvo::UIFrame::getOpenFrames());
  scan(orvo::UIFrame::getPendingFrames());
  return menus;
}

// After every pass: menus that opened join the opening order, closed ones leave it.
void trackOpenMenus(RunState& r_state) {
  // Keeps openOrder sorted from oldest to newest. With A and then B open it is [A, B]; when A
  // closes it becomes [B], and if A opens again it goes to the back as [B, A]. Menus first seen in
  // the same call follow the order of the frame lists.
  ControlsRun& c = run(r_state);
  auto& order = c.openOrder;
  // Runs before the known list is pruned: it gives up the references to closed menus, without
  // which their count could not fall to 1 below.
  order.erase(std::remove_if(order.begin(), order.end(), [](const SmartReference<Menu>& m) { return !m->isOpen(); }),
              order.end());
  for (Menu* menu : shownMenus())
    if (std::find(order.begin(), order.end(), SmartReference<Menu>(menu)) == order.end()) order.emplace_back(menu);
  // Context menus that closed for good are forgotten.
  c.known.erase(std::remove_if(c.known.begin(), c.known.end(),
                               [](const std::pair<SmartReference<Menu>, std::string>& k) {
                                 // A count of 1 means that this entry is the last holder. Menus
                                 // still held by a menu bar, a list box, a button or a parent's
                                 // row count higher and stay, so their titles can still be found
                                 // when they open again.
                                 return k.first->refCount() == 1 && !k.first->isOpen();
                               }),
                c.known.end());
}

std::string printMenus(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print menus";
  // Brings the list up to date first, as menus may have opened or closed since the last pass hook
  // ran.
  trackOpenMenus(r_state);
  std::string out;
  for (const SmartReference<Menu>& menu : run(r_state).openOrder) {
    orvo::UIFrame* frame = menu->getFrame();
    // A menu can be on the list without a frame; it has no position or size to report and is left
    // out.
    if (!frame) continue;
    std::string checked, disabled;
    for (size_t i = 0; i < menu->itemCount(); ++i) {
      const Menu::MenuItem* row = menu->item(static_cast<int>(i));
      // Rows with an empty label, such as separators, would add nothing but "" to the checked and
      // disabled lists.
      if (row->label.empty()) continue;
      if (menu->isRowChecked(static_cast<int>(i))) checked += (checked.empty() ? "" : ", ") + guiJsonString(row->label);
      if (!menu->isRowEnabled(static_cast<int>(i)))
        disabled += (disabled.empty() ? "" : ", ") + guiJsonString(row->label);
    }
    if (!out.empty()) out += ", ";
    out += "{\"title\": " + guiJsonString(menuTitle(r_state, menu.get())) + ", \"x\": " +
           std::to_string(frame->getWindowX()) + ", \"y\": " + std::to_string(frame->getWindowY()) +
           ", \"w\": " + std::to_string(frame->getClientWidth()) + ", \"h\": " +
           std::to_string(frame->getClientHeight()) + ", \"checked\": [" + checked + "], \"disabled\": [" + disabled +
           "]}";
  }
  r_state.print("menus=[" + out + "]");
  return "";
}

// "menurows=[...]": the rows of the most recently opened menu that is still open ("-" a
// separator, ">LABEL" a submenu row).
std::string printMenuRows(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print menurows";
  trackOpenMenus(r_state);
  std::string out;
  const auto& order = run(r_state).openOrder;
  // Goes from the newest menu back and stops after the first that has a frame. If there is none,
  // the result is an empty list, not an error.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    if (!(*it)->getFrame()) continue;
    for (const SmartReference<Menu::MenuItem>& row : (*it)->items) {
      if (!out.empty()) out += ", ";
      // The ">" is added for the print and isn't part of the label: a row shown as ">Recent" is
      // pointed at as menu:Recent.
      out += guiJsonString(row->label.empty() ? std::string("-") : (row->submenu ? ">" : "") + row->label);
    }
    break;
  }
  r_state.print("menurows=[" + out + "]");
  return "";
}

std::string printCommits(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print commits";
  r_state.print("commits=" + std::to_string(r_state.commits));
  // Reading resets the counter, so each print tells the commits since the one before it.
  r_state.commits = 0;
  return "";
}

std::string printClipboard(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print clipboard";
  std::string text;
  // Kept apart from the text itself, so that an empty text on the clipboard prints as "" and no
  // text at all prints as null.
  const bool held = orvo::pasteTextFromClipboard(text);
  std::string types = held ? "\"text\"" : "";
  uint32_t bitmapWidth = 0, bitmapHeight = 0;
  if (orvo::clipboardBitmapSize(bitmapWidth, bitmapHeight)) types += (types.empty() ? "" : ", ") + std::string("\"bitmap\"");
  for (const std::string& type : orvo::clipboardPayloadTypes())
    types += (types.empty() ? "" : ", ") + guiJsonString(type);
  // A "color" payload's four floats (little-endian); null without one or when it is short.
  std::string color = "null";
  std::unique_ptr<orvo::PastePayload> payload = orvo::pasteFromClipboard("color");
  // Four floats of 4 bytes need 16 bytes; the check keeps the index 4 * i + k, at most 15, inside
  // the payload. Extra bytes are ignored.
  if (payload && payload->bytes().size() >= 16) {
    color.clear();
    for (int i = 0; i < 4; ++i) {
      // Built up by shifts, so the result doesn't depend on the byte order of the machine. The
      // bytes 00 00 80 3F give 0x3F800000, which memcpy then reads as the float 1.0.
      uint32_t bits = 0;
      for (int k = 0; k < 4; ++k)
        bits |= static_cast<uint32_t>(payload->bytes()[static_cast<size_t>(4 * i + k)]) << (8 * k);
      float value;
      std::memcpy(&value, &bits, 4);
      color += (i ? ", " : "[") + runNum(value);
    }
    color += "]";
  }
  r_state.print("clipboard={\"text\": " + (held ? guiJsonString(text) : std::string("null")) + ", \"types\": [" +
                types + "], \"color\": " + color + "}");
  return "";
}

// "menubar:TITLE": the centre of that entry of the title bar's menu bar.
std::string pointOnMenuBar(RunState&, const std::string& p_title, orvo::UIFrame*& r_frame, float& r_x, float& r_y) {
  // Entries are compared by their menu's text, and the first match wins when two have the same
  // title.
  orvo::MenuBar* bar = mainMenuBar();
  if (!bar) return "the main frame has no menu bar";
  for (const orvo::MenuBar::Entry& e : bar->getEntries()) {
    if (p_title != e.menu->getText()) continue;
    // An entry's x counts from the bar's left edge: with the bar at 100, x 40 and width 60, the
    // point is at 170. The bar's quad is in its parent's space, so the parent is what toRoot
    // converts from; a bar without a parent needs no conversion.
    r_x = bar->getQuad().left() + e.x + e.width * 0.5f;
    r_y = bar->getQuad().bottom() + bar->getQuad().height() * 0.5f;
    if (Control* parent = bar->parentControl()) Control::toRoot(parent, r_x, r_y);
    r_frame = orvo::UIFrame::getMainFrame();
    return "";
  }
  return "no menu-bar entry '" + p_title + "'";
}

// "menu:LABEL": the centre of the row with that label in the most recently opened menu that has
// one; "menu:-" its first separator row.
std::string pointOnMenu(RunState& r_state, const std::string& p_label, orvo::UIFrame*& r_frame, float& r_x, float& r_y) {
  // Also called here so that a menu opened by the step just before can be found at once.
  trackOpenMenus(r_state);
  const auto& order = run(r_state).openOrder;
  // Newest first, so when an open menu and its submenu both have a row of that name, the one
  // opened later is hit. Menus without that row are passed over and the search goes on to older
  // ones.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    Menu* menu = it->get();
    if (!menu->getFrame()) continue;
    for (const SmartReference<Menu::MenuItem>& row : menu->items) {
      // Separators are stored with an empty label, so "-" is turned into an empty text before
      // comparing.
      if (row->label != (p_label == "-" ? std::string() : p_label)) continue;
      r_x = menu->getQuad().left() + menu->getQuad().width() * 0.5f;
      // Row offsets count down from the menu's top while the coordinates grow upwards, hence the
      // subtraction. With the top at 200, a row at y 40 and 20 high has its centre at 200 - 40 -
      // 10 = 150.
      r_y = menu->getQuad().top() - row->y - row->height * 0.5f;
      if (Control* parent = menu->parentControl()) Control::toRoot(parent, r_x, r_y);
      r_frame = menu->getFrame();
      return "";
    }
  }
  return "no open menu has a row '" + p_label + "'";
}

KVTOOL_GUI_RUN_POINT("menubar", pointOnMenuBar);
// The word "menu" is registered twice for different uses: here as the prefix of a point,
// menu:LABEL, and further down as the command that builds a menu-bar menu.
KVTOOL_GUI_RUN_POINT("menu", pointOnMenu);
KVTOOL_GUI_RUN_ADD("checkbox", addCheckbox);
KVTOOL_GUI_RUN_ADD("slider", addSlider);
KVTOOL_GUI_RUN_ADD("spinner", addSpinner);
KVTOOL_GUI_RUN_ADD("multislider", addMultislider);
KVTOOL_GUI_RUN_ADD("dial", addDial);
KVTOOL_GUI_RUN_ADD("textbox", addTextbox);
KVTOOL_GUI_RUN_ADD("listbox", addListbox);
KVTOOL_GUI_RUN_ADD("menubutton", addMenubutton);
KVTOOL_GUI_RUN_ADD("drawer", addDrawer);
KVTOOL_GUI_RUN_ADD("tabbar", addTabbar);
KVTOOL_GUI_RUN_COMMAND("end", runEnd);
KVTOOL_GUI_RUN_COMMAND("contextmenu", runContextmenu);
KVTOOL_GUI_RUN_COMMAND("menu", runMenu);
KVTOOL_GUI_RUN_COMMAND("set", runSet);
KVTOOL_GUI_RUN_COMMAND("open", runOpen);
KVTOOL_GUI_RUN_PRINT("value", printValue);
KVTOOL_GUI_RUN_PRINT("text", printText);
KVTOOL_GUI_RUN_PRINT("menus", printMenus);
KVTOOL_GUI_RUN_PRINT("menurows", printMenuRows);
KVTOOL_GUI_RUN_PRINT("commits", printCommits);
KVTOOL_GUI_RUN_PRINT("clipboard", printClipboard);
// Without this hook the order would be updated only when a script prints or points at a menu, and
// menus opened between two such steps would be sorted by the frame lists instead of by when they
// opened.
KVTOOL_GUI_RUN_PASS_HOOK(trackOpenMenus);

}  // namespace

}  // namespace kvtool
