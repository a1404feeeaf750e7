// kvtool gui run: panels and their controls: panel, row, layout, add box|button|label|space|
// spacer|wheel|keys, enable and remove. Callbacks append NAME.EVENT to the run's log.
#include <string>

#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/input.h"
#include "gui/ownedcallback.h"
#include "gui/text.h"
#include "kvtool_gui_run.h"

namespace kvtool {

namespace {

using orvo::Control;
using orvo::SmartReference;

// A plain control of a fixed size that can log what reaches it, take Tab focus, handle the
// wheel or listen to keys.
class ScriptBox : public Control {
 public:
  // The box starts at the origin with its full size, so it has a usable quad before any layout
  // places it. It keeps a reference to the run state for logging, so the state must outlive the
  // box.
  ScriptBox(RunState& r_state, std::string p_name, float p_w, float p_h)
      : m_state(r_state), m_name(std::move(p_name)), m_w(p_w), m_h(p_h) {
    orvo::GUIQuad q;
    q.setRect(0.0f, 0.0f, p_w, p_h);
    quad = q;
  }

  // Reports the stored size and refuses to stretch on either axis, so spare room in the panel is
  // not requested by the box.
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override {
    r_width = m_w;
    r_height = m_h;
    r_stretchX = r_stretchY = false;
  }
  // The box asks for the size it was last given (a separator's drag, the size command).
  void setQuad(const orvo::GUIQuad& p_quad) override {
    // The size is read back from the quad after the base call has run, then remembered for
    // getLayoutSize. Without this the next layout would ask for the constructor's size again and
    // undo a resize.
    Control::setQuad(p_quad);
    m_w = quad.width();
    m_h = quad.height();
  }
  bool acceptsTabFocus() override { return tab; }
  bool capturesShortcuts() override { return captures; }
  // The mouse, hover and focus handlers write to the log only for a box added with "log". The key,
  // text and shortcut handlers also write for a "keys" box.
  void onMouseDown(MouseButton p_button, float, float, const orvo::Input&) override {
    if (logs) event("down:" + std::to_string(p_button));
  }
  void onMouseUp(MouseButton p_button, float, float, const orvo::Input&) override {
    if (logs) event("up:" + std::to_string(p_button));
  }
  void onMouseDrag(MouseButton p_button, float, float, float, float, const orvo::Input&) override {
    if (logs) event("drag:" + std::to_string(p_button));
  }
  void onMouseMove(float, float, float, float, const orvo::Input&) override {
    if (logs) event("move");
  }
  void setHovered(bool p_hovered) override {
    // The base class is told first, so its hover state is updated whether or not the event is
    // logged.
    Control::setHovered(p_hovered);
    if (logs) event(std::string("hover:") + (p_hovered ? "1" : "0"));
  }
  void setFocused(bool p_focused) override {
    Control::setFocused(p_focused);
    if (logs) event(std::string("focus:") + (p_focused ? "1" : "0"));
  }
  bool onKeyDown(const orvo::Input&) override {
    if (logs || keys) event("key");
    // The key is logged but reported as not handled, so the box observes keys without claiming
    // them.
    return false;
  }
  void onTextInput(const char* p_text) override {
    // A null text is logged as an empty one, since building a std::string from a null pointer is
    // undefined.
    if (logs || keys) event(std::string("text:") + (p_text ? p_text : ""));
  }
  void handleShortcut(const orvo::Input&) override {
    if (logs || keys) event("shortcut");
  }
  bool onMouseWheel(float p_delta, const orvo::Input&) override {
    // The wheel depends on its own flag and not on "log": a plain box returns false and leaves the
    // wheel unhandled, even while it logs other events.
    if (!wheel) return false;
    event("wheel:" + runNum(p_delta));
    return true;
  }
  orvo::ContextMenu* getContextMenu(float p_x, float p_y, const orvo::Input& p_input) override {
    // An unset provider gives no menu.
    return contextMenuProvider ? contextMenuProvider(p_x, p_y, p_input) : nullptr;
  }

  RunMenuProvider contextMenuProvider;  // the contextmenu line's rows

  // These switches are set by addBoxLike from the kind and the trailing words of the add line,
  // before the box joins its panel.
  bool tab = false;
  bool logs = false;
  bool wheel = false;
  bool keys = false;
  bool captures = false;

 private:
  void event(const std::string& p_event) { m_state.logEvent(m_name, p_event); }

  RunState& m_state;
  std::string m_name;
  float m_w, m_h;
};

}  // namespace

// ScriptBox is local to this file, so code elsewhere reaches a box's menu provider through this
// function. The result is null for a null control or one of another class, and otherwise points
// into the box, so it is valid only while the box lives.
RunMenuProvider* scriptBoxMenuProvider(Control* p_control) {
  auto* box = dynamic_cast<ScriptBox*>(p_control);
  return box ? &box->contextMenuProvider : nullptr;
}

namespace {

// The window is looked up before the current panel changes, so a wrong name leaves the earlier
// panel selected for the row, layout and add lines that follow.
std::string runPanel(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "panel NAME";
  if (!r_state.panelWindow(p_t[1])) return "no panel window '" + p_t[1] + "'";
  r_state.panel = p_t[1];
  return "";
}

std::string runRow(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 1) return "row";
  orvo::AutoWindow* panel = r_state.panelWindow(r_state.panel);
  if (!panel) return "no panel '" + r_state.panel + "'";
  // The row break is passed as a null control. No layout runs here, unlike in addSpace and
  // addSpacer, which lay the panel out at once.
  panel->add(nullptr);
  return "";
}

std::string runLayout(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 1) return "layout";
  orvo::AutoWindow* panel = r_state.panelWindow(r_state.panel);
  if (!panel) return "no panel '" + r_state.panel + "'";
  panel->layout();
  return "";
}

// One handler serves three kinds and tells them apart by the second token. That token is read
// before the size check, which relies on the line having been matched by its kind.
std::string addBoxLike(RunState& r_state, const Tokens& p_t) {
  const std::string& kind = p_t[1];
  float w = 0.0f, h = 0.0f;
  if (p_t.size() < 5 || !runFloat(p_t[3], w) || !runFloat(p_t[4], h) || w < 0.0f || h < 0.0f)
    return "add " + kind + " NAME W H" + (kind == "box" ? " [tab] [log]" : kind == "keys" ? " [capture]" : "");
  SmartReference<ScriptBox> box(new ScriptBox(r_state, p_t[2], w, h));
  box->wheel = kind == "wheel";
  box->keys = kind == "keys";
  for (size_t i = 5; i < p_t.size(); ++i) {
    // Each extra word belongs to one kind, so "add wheel NAME 10 10 tab" is refused. The return
    // comes before the box is added to the panel, and the box goes away with its local reference.
    if (kind == "box" && p_t[i] == "tab") {
      box->tab = true;
    } else if (kind == "box" && p_t[i] == "log") {
      box->logs = true;
    } else if (kind == "keys" && p_t[i] == "capture") {
      box->captures = true;
    } else {
      return "add " + kind + ": unexpected '" + p_t[i] + "'";
    }
  }
  return r_state.addToPanel(p_t[2], SmartReference<Control>(box.get()));
}

std::string addButton(RunState& r_state, const Tokens& p_t) {
  // Either four tokens, or six with "shortcut" as the fifth; five tokens are always a usage error.
  if (p_t.size() != 4 && !(p_t.size() == 6 && p_t[4] == "shortcut")) return "add button NAME LABEL [shortcut MOD+...+KEY]";
  SmartReference<orvo::Button> button(new orvo::Button(p_t[3].c_str()));
  if (p_t.size() == 6) {
    orvo::KeyCombo combo;
    if (!runKeyCombo(p_t[5], combo)) return "unknown shortcut '" + p_t[5] + "'";
    button->setShortcut(combo);
  }
  const std::string name = p_t[2];
  // The callback holds its own copy of the name but only a pointer to the run state, so the state
  // must outlive the button.
  RunState* state = &r_state;
  button->clickCallback = [state, name](orvo::Button*) { state->logEvent(name, "click"); };
  return r_state.addToPanel(name, SmartReference<Control>(button.get()));
}

std::string addLabel(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 4) return "add label NAME TEXT";
  SmartReference<orvo::Text> label(new orvo::Text(p_t[3].c_str()));
  return r_state.addToPanel(p_t[2], SmartReference<Control>(label.get()));
}

std::string addSpace(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "add space";
  orvo::AutoWindow* panel = r_state.panelWindow(r_state.panel);
  if (!panel) return "no panel '" + r_state.panel + "'";
  panel->addStretchSpace();
  panel->layout();
  return "";
}

std::string addSpacer(RunState& r_state, const Tokens& p_t) {
  float w = 0.0f;
  if (p_t.size() != 3 || !runFloat(p_t[2], w) || w < 0.0f) return "add spacer W";
  orvo::AutoWindow* panel = r_state.panelWindow(r_state.panel);
  if (!panel) return "no panel '" + r_state.panel + "'";
  panel->addSpacer(w);
  panel->layout();
  return "";
}

std::string runEnable(RunState& r_state, const Tokens& p_t) {
  // Only the literal texts 0 and 1 are taken, so "true" or "01" gives the usage line.
  if (p_t.size() != 3 || (p_t[2] != "0" && p_t[2] != "1")) return "enable NAME 0|1";
  Control* control = r_state.findControl(p_t[1]);
  if (!control) return "unknown control '" + p_t[1] + "'";
  control->setEnabled(p_t[2] == "1");
  return "";
}

std::string runRemove(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "remove NAME";
  Control* control = r_state.findControl(p_t[1]);
  if (!control) return "unknown control '" + p_t[1] + "'";
  // Holds the control through the steps below: leaving the panel can drop other references, and
  // the control is still used after that.
  SmartReference<Control> keep(control);
  Control* parent = control->parentControl();
  // The type code is checked before the static_cast. A panel has to drop the control from its own
  // arrangement and lay out again; with any other parent, detaching is enough.
  if (parent && parent->typeCode() == orvo::AutoWindow::kTypeCode) {
    orvo::AutoWindow* panel = static_cast<orvo::AutoWindow*>(parent);
    panel->remove(keep);
    control->removeFromParent();
    panel->layout();
  } else {
    control->removeFromParent();
  }
  return "";
}

// size NAME W H: a plain box takes that size, its bottom-left corner kept, and its parent lays
// out again.
std::string runSize(RunState& r_state, const Tokens& p_t) {
  float w = 0.0f, h = 0.0f;
  if (p_t.size() != 4 || !runFloat(p_t[2], w) || !runFloat(p_t[3], h) || w < 0.0f || h < 0.0f) return "size NAME W H";
  // Only the boxes made by add box, wheel or keys can be resized this way; an unknown name and
  // another kind of control give the same error.
  auto* box = dynamic_cast<ScriptBox*>(r_state.findControl(p_t[1]));
  if (!box) return "no box '" + p_t[1] + "'";
  orvo::GUIQuad q = box->getQuad();
  // With left 10, bottom 20 and a size of 100 by 30, the right edge becomes 110 and the top 50.
  q.setPositions(q.left(), q.bottom(), q.left() + w, q.bottom() + h);
  // Must come before the layout request: setQuad stores the new size that the box then asks its
  // parent for.
  box->setQuad(q);
  if (Control* parent = box->parentControl()) parent->requestLayout();
  return "";
}

}  // namespace

// Reads parts joined by "+": the last part is the key and the parts before it are modifiers,
// matched with exact case. The combo is reset first, but after a failure it may hold modifiers
// already read, so use it only when the result is true.
bool runKeyCombo(const std::string& p_text, orvo::KeyCombo& r_combo) {
  r_combo = orvo::KeyCombo();
  size_t start = 0;
  for (;;) {
    // The search starts one character into the part, so a plus sign can itself be the key: in
    // "Ctrl++" the first part is "Ctrl" and the last part is "+".
    const size_t plus = p_text.find('+', start + 1);
    const std::string part = p_text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    if (plus == std::string::npos) {
      // Counting starts at 1, so key code 0 is never returned as a match.
      for (int32_t k = 1; k < orvo::Input::kKeyCount; ++k)
        if (part == orvo::Input::keyName(k)) {
          r_combo.key = k;
          return true;
        }
      return false;
    }
    if (part == "Shift") {
      r_combo.modifiers |= orvo::MODIFIER_SHIFT;
    } else if (part == "Ctrl") {
      r_combo.modifiers |= orvo::MODIFIER_CTRL;
    } else if (part == "Alt") {
      r_combo.modifiers |= orvo::MODIFIER_ALT;
    } else if (part == "Cmd") {
      r_combo.modifiers |= orvo::MODIFIER_CMD;
    } else {
      return false;
    }
    start = plus + 1;
  }
}

KVTOOL_GUI_RUN_COMMAND("size", runSize);
KVTOOL_GUI_RUN_COMMAND("panel", runPanel);
KVTOOL_GUI_RUN_COMMAND("row", runRow);
KVTOOL_GUI_RUN_COMMAND("layout", runLayout);
KVTOOL_GUI_RUN_COMMAND("enable", runEnable);
KVTOOL_GUI_RUN_COMMAND("remove", runRemove);
KVTOOL_GUI_RUN_ADD("box", addBoxLike);
KVTOOL_GUI_RUN_ADD("wheel", addBoxLike);
KVTOOL_GUI_RUN_ADD("keys", addBoxLike);
KVTOOL_GUI_RUN_ADD("button", addButton);
KVTOOL_GUI_RUN_ADD("label", addLabel);
KVTOOL_GUI_RUN_ADD("space", addSpace);
KVTOOL_GUI_RUN_ADD("spacer", addSpacer);

}  // namespace kvtool
