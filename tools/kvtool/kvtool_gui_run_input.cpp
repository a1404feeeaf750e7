// kvtool gui run: input and tooltips, and the prints of the input routing.
//   move X Y | move NAME [DX DY]      the pointer to a main-frame root point or a control's centre
//                                     plus an offset (GUI units, y up); one pass
//   press|release [left|middle|right] one pass;  click [BUTTON] [NAME], dblclick [NAME]
//   keydown|keyup|key KEY, combo MOD+...+KEY, type TEXT, wheel N (12 per notch)
//   keys +KEY|-KEY ...                every transition reaches the active frame within one pass,
//                                     in order; then passes until the frames have taken them
//   print screen NAME [DX DY]         screen=[X, Y]: the screen pixel move would put the
//                                     pointer on
//   tooltip NAME TEXT, tooltipkey NAME KEY, tooltips 0|1 (the Display Tooltips preference, applied)
//   print log|focus|hover|capture|tooltip|cursor|logged|input
//                                     (tooltip with --sdl: {"text", "x", "y", "w", "h"}, its window
//                                     on the screen in pixels)
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/preferences.h"
#include "gui/control.h"
#include "gui/desktop.h"
#include "gui/framegui.h"
#include "gui/frameguiservices.h"
#include "gui/input.h"
#include "gui/popupdock.h"
#include "gui/text.h"
#include "gui/tooltipwindow.h"
#include "gui/uiframe.h"
#include "headlessdesktop/headlessdesktop.h"
#include "headlessdesktop/headlessframe.h"
#include "kvtool_gui_run.h"
#include "kvtool_guitarget.h"

namespace kvtool {

namespace {

using orvo::Control;
using orvo::Input;
using orvo::UIFrame;

// What the input prints count between two prints.
struct InputCounters {
  int wheelEnded = 0;
  int releasedSeen = 0;
  uint32_t loggedFrom = 0;
};

int buttonIndex(const std::string& p_word) {
  if (p_word == "left") return 0;
  if (p_word == "middle") return 1;
  if (p_word == "right") return 2;
  return -1;
}

// A key by its name ("Tab", "S", "F1"); -1 when none has it.
int32_t keyIndex(const std::string& p_name) {
  for (int32_t k = 1; k < Input::kKeyCount; ++k)
    if (p_name == Input::keyName(k)) return k;
  return -1;
}

// "Ctrl+Shift+S" -> key indices in order; false for an unknown part.
bool comboKeys(const std::string& p_text, std::vector<int32_t>& r_keys) {
  size_t start = 0;
  while (start <= p_text.size()) {
    // A '+' right at a part's start is the key "+" itself.
    size_t plus = p_text.find('+', start + 1);
    if (plus == std::string::npos) plus = p_text.size();
    const int32_t key = keyIndex(p_text.substr(start, plus - start));
    if (key < 0) return false;
    r_keys.push_back(key);
    start = plus + 1;
  }
  return !r_keys.empty();
}

std::string controlName(RunState& r_state, const Control* p_control) {
  if (!p_control) return "none";
  const std::string name = r_state.nameOf(p_control);
  if (!name.empty()) return name;
  const uint32_t code = p_control->typeCode();
  const char text[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
  return text;
}


// The pointer to a root-space point of a frame, then one pass.
void movePointer(RunState& r_state, UIFrame* p_frame, float p_x, float p_y) {
  int32_t x = 0, y = 0;
  screenPixel(p_frame, p_x, p_y, x, y);
  r_state.desktop->queueMouseMove(x, y);
  r_state.pass();
}

// The frame and root-space point of a named point ("menu:Open") or of a control's centre, plus
// an offset in GUI units.
std::string pointOf(RunState& r_state, const std::string& p_name, float p_dx, float p_dy, UIFrame*& r_frame, float& r_x,
                    float& r_y) {
  std::string problem;
  if (resolveGuiRunPoint(r_state, p_name, r_frame, r_x, r_y, problem)) {
    r_x += p_dx;
    r_y += p_dy;
    return problem;
  }
  Control* control = r_state.findControl(p_name);
  if (!control) return "unknown control '" + p_name + "'";
  r_frame = orvo::frameOfControl(control);
  if (!r_frame) return "'" + p_name + "' is in no frame";
  const orvo::GUIQuad& q = control->getQuad();
  r_x = 0.5f * (q.left() + q.right());
  r_y = 0.5f * (q.bottom() + q.top());
  if (Control* parent = control->parentControl()) Control::toRoot(parent, r_x, r_y);
  r_x += p_dx;
  r_y += p_dy;
  return "";
}

std::string moveToControl(RunState& r_state, const std::string& p_name, float p_dx, float p_dy) {
  UIFrame* frame = nullptr;
  float x = 0.0f, y = 0.0f;
  const std::string problem = pointOf(r_state, p_name, p_dx, p_dy, frame, x, y);
  if (!problem.empty()) return problem;
  movePointer(r_state, frame, x, y);
  return "";
}

std::string runMove(RunState& r_state, const Tokens& p_t) {
  if (!r_state.desktop) return r_state.headlessOnly(p_t[0]);
  float x = 0, y = 0;
  if (p_t.size() == 3 && runFloat(p_t[1], x) && runFloat(p_t[2], y)) {
    UIFrame* main = UIFrame::getMainFrame();
    if (!main) return "no main frame";
    movePointer(r_state, main, x, y);
    return "";
  }
  if (p_t.size() == 2) return moveToControl(r_state, p_t[1], 0.0f, 0.0f);
  if (p_t.size() == 4 && runFloat(p_t[2], x) && runFloat(p_t[3], y)) return moveToControl(r_state, p_t[1], x, y);
  return "move X Y | move NAME [DX DY]";
}

std::string runButton(RunState& r_state, const Tokens& p_t) {
  if (!r_state.desktop) return r_state.headlessOnly(p_t[0]);
  const bool down = p_t[0] == "press";
  int button = 0;
  if (p_t.size() > 2 || (p_t.size() == 2 && (button = buttonIndex(p_t[1])) < 0))
    return p_t[0] + " [left|middle|right]";
  r_state.desktop->queueButton(button, down);
  r_state.pass();
  return "";
}

void clickOnce(RunState& r_state, int p_button) {
  r_state.desktop->queueButton(p_button, true);
  r_state.pass();
  r_state.desktop->queueButton(p_button, false);
  r_state.pass();
}

std::string runClick(RunState& r_state, const Tokens& p_t) {
  if (!r_state.desktop) return r_state.headlessOnly(p_t[0]);
  const bool twice = p_t[0] == "dblclick";
  int button = 0;
  size_t next = 1;
  if (!twice && p_t.size() > 1 && buttonIndex(p_t[1]) >= 0) button = buttonIndex(p_t[next++]);
  if (p_t.size() > next + 1) return twice ? "dblclick [NAME]" : "click [BUTTON] [NAME]";
  if (p_t.size() == next + 1) {
    const std::string problem = moveToControl(r_state, p_t[next], 0.0f, 0.0f);
    if (!problem.empty()) return problem;
  }
  clickOnce(r_state, button);
  if (twice) clickOnce(r_state, button);
  return "";
}

std::string runKey(RunState& r_state, const Tokens& p_t) {
  if (!r_state.desktop) return r_state.headlessOnly(p_t[0]);
  if (p_t.size() != 2) return p_t[0] + " KEY";
  const int32_t key = keyIndex(p_t[1]);
  if (key < 0) return "unknown key '" + p_t[1] + "'";
  if (p_t[0] != "keyup") {
    r_state.desktop->queueKey(key, true);
    r_state.pass();
  }
  if (p_t[0] != "keydown") {
    r_state.desktop->queueKey(key, false);
    r_state.pass();
  }
  return "";
}

std::string runCombo(RunState& r_state, const Tokens& p_t) {
  if (!r_state.desktop) return r_state.headlessOnly(p_t[0]);
  std::vector<int32_t> keys;
  if (p_t.size() != 2) return "combo MOD+...+KEY";
  if (!comboKeys(p_t[1], keys)) return "unknown key combination '" + p_t[1] + "'";
  for (int32_t key : keys) r_state.desktop->queueKey(key, true);
  r_state.pass();
  for (int32_t key : keys) r_state.desktop->queueKey(key, false);
  r_state.pass();
  return "";
}

// Whether a frame's input still holds queued keys, text or mouse events.
bool inputQueued() {
  for (UIFrame* f : UIFrame::getOpenFrames())
    if (f->getInput().queuedCount() > 0) return true;
  return false;
}

std::string runKeys(RunState& r_state, const Tokens& p_t) {
  if (!r_state.desktop) return r_state.headlessOnly(p_t[0]);
  const char* usage = "keys +KEY|-KEY ...";
  if (p_t.size() < 2) return usage;
  std::vector<std::pair<int32_t, bool>> events;
  for (size_t i = 1; i < p_t.size(); ++i) {
    const std::string& word = p_t[i];
    if (word.size() < 2 || (word[0] != '+' && word[0] != '-')) return usage;
    const int32_t key = keyIndex(word.substr(1));
    if (key < 0) return "unknown key '" + word.substr(1) + "'";
    events.emplace_back(key, word[0] == '+');
  }
  for (const auto& [key, down] : events) r_state.desktop->queueKey(key, down);
  r_state.pass();
  // The frames take what one pass cannot show in the passes after it.
  for (size_t i = 0; i < events.size() && inputQueued(); ++i) r_state.pass();
  return "";
}

std::string runType(RunState& r_state, const Tokens& p_t) {
  if (!r_state.desktop) return r_state.headlessOnly(p_t[0]);
  if (p_t.size() != 2) return "type TEXT";
  r_state.desktop->queueText(p_t[1]);
  r_state.pass();
  return "";
}

std::string runWheel(RunState& r_state, const Tokens& p_t) {
  if (!r_state.desktop) return r_state.headlessOnly(p_t[0]);
  int units = 0;
  if (p_t.size() != 2 || !runInt(p_t[1], units)) return "wheel N";
  r_state.desktop->queueWheel(units);
  r_state.pass();
  return "";
}

std::string runTooltip(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return p_t[0] + (p_t[0] == "tooltip" ? " NAME TEXT" : " NAME KEY");
  Control* control = r_state.findControl(p_t[1]);
  if (!control) return "unknown control '" + p_t[1] + "'";
  control->setTooltip(p_t[2].c_str(), p_t[0] == "tooltip");
  return "";
}

std::string runTooltips(RunState&, const Tokens& p_t) {
  if (p_t.size() != 2 || (p_t[1] != "0" && p_t[1] != "1")) return "tooltips 0|1";
  // As the preferences window applies its "Display Tooltips" entry when it is hidden.
  orvo::preferences().displayTooltips = p_t[1] == "1";
  orvo::setTooltipsEnabled(orvo::preferences().displayTooltips);
  return "";
}

std::string printScreen(RunState& r_state, const Tokens& p_t) {
  float dx = 0.0f, dy = 0.0f;
  if ((p_t.size() != 3 && p_t.size() != 5) || (p_t.size() == 5 && (!runFloat(p_t[3], dx) || !runFloat(p_t[4], dy))))
    return "print screen NAME [DX DY]";
  UIFrame* frame = nullptr;
  float x = 0.0f, y = 0.0f;
  const std::string problem = pointOf(r_state, p_t[2], dx, dy, frame, x, y);
  if (!problem.empty()) return problem;
  int32_t sx = 0, sy = 0;
  screenPixel(frame, x, y, sx, sy);
  r_state.print("screen=[" + std::to_string(sx) + ", " + std::to_string(sy) + "]");
  return "";
}

std::string printLog(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print log";
  std::string line = "log=";
  for (size_t i = 0; i < r_state.log.size(); ++i) line += (i ? "," : "") + r_state.log[i];
  r_state.log.clear();
  r_state.print(line);
  return "";
}

std::string printRouted(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print " + p_t[1];
  orvo::SmartReference<Control> control;
  if (p_t[1] == "focus") {
    control = orvo::getKeyboardFocus();
  } else if (p_t[1] == "hover") {
    control = orvo::getHoveredControl();
  } else {
    for (int b = 0; b < Input::kButtonCount && !control; ++b) control = orvo::getCapturedControl(b);
  }
  r_state.print(p_t[1] + "=" + controlName(r_state, control.get()));
  return "";
}

std::string printTooltip(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print tooltip";
  orvo::TooltipWindow* tooltip = orvo::currentTooltip();
  auto* frame = tooltip ? dynamic_cast<platform::HeadlessFrame*>(tooltip->getFrame()) : nullptr;
  const std::string text = tooltip && tooltip->getLabel() ? tooltip->getLabel()->getText() : "";
  if (!frame && tooltip && tooltip->getFrame()) {
    // A window of the display: its place on the screen, in pixels.
    orvo::UIFrame* shown = tooltip->getFrame();
    r_state.print("tooltip={\"text\": " + guiJsonString(text) + ", \"x\": " + std::to_string(shown->getWindowX()) +
                  ", \"y\": " + std::to_string(shown->getWindowY()) +
                  ", \"w\": " + std::to_string(shown->getClientWidth()) +
                  ", \"h\": " + std::to_string(shown->getClientHeight()) + "}");
    return "";
  }
  if (!frame) {
    r_state.print("tooltip=null");
    return "";
  }
  r_state.print("tooltip={\"text\": " + guiJsonString(text) + ", \"x\": " + std::to_string(frame->getWindowX()) +
                ", \"y\": " + std::to_string(frame->getWindowY()) + ", \"w\": " + std::to_string(frame->placedWidth()) +
                ", \"h\": " + std::to_string(frame->placedHeight()) +
                ", \"transparency\": " + std::to_string(frame->transparency()) + "}");
  return "";
}

std::string printCursor(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print cursor";
  r_state.print("cursor={\"kind\": " + std::to_string(orvo::cursorKind()) +
                ", \"depth\": " + std::to_string(orvo::cursorDepth()) + ", \"hidden\": " +
                runBool(orvo::isCursorHidden()) + ", \"locked\": " + runBool(orvo::isCursorLocked()) + "}");
  return "";
}

std::string printLogged(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print logged";
  InputCounters& counters = r_state.ext<InputCounters>();
  const uint32_t end = orvo::logEntryCount();
  std::string line = "logged=[";
  bool first = true;
  for (uint32_t i = counters.loggedFrom; i < end; ++i) {
    orvo::LogEntry entry;
    if (!orvo::getLogEntry(i, entry)) continue;
    while (!entry.text.empty() && (entry.text.back() == '\n' || entry.text.back() == '\r')) entry.text.pop_back();
    line += (first ? "" : ", ") + guiJsonString(entry.text);
    first = false;
  }
  counters.loggedFrom = end;
  r_state.print(line + "]");
  return "";
}

std::string printInput(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print input";
  InputCounters& counters = r_state.ext<InputCounters>();
  r_state.print("input={\"wheelEnded\": " + std::to_string(counters.wheelEnded) +
                ", \"releasedSeen\": " + std::to_string(counters.releasedSeen) + "}");
  counters.wheelEnded = counters.releasedSeen = 0;
  return "";
}

void countInputFlags(RunState& r_state) {
  UIFrame* main = UIFrame::getMainFrame();
  if (!main) return;
  InputCounters& counters = r_state.ext<InputCounters>();
  if (main->getInput().wheelGestureEnded) ++counters.wheelEnded;
  if (main->getInput().releasedSeen) ++counters.releasedSeen;
}

}  // namespace

void screenPixel(UIFrame* p_frame, float p_x, float p_y, int32_t& r_x, int32_t& r_y) {
  p_frame->guiToScreen(p_x, p_y);
  r_x = static_cast<int32_t>(std::lround(p_x));
  // guiToScreen gives the point's place on the screen's pixel edges (the frame's bottom edge
  // at its bottom row's lower edge); the pixel above that edge holds the point.
  r_y = static_cast<int32_t>(std::lround(p_y)) - 1;
}

KVTOOL_GUI_RUN_COMMAND("move", runMove);
KVTOOL_GUI_RUN_COMMAND("press", runButton);
KVTOOL_GUI_RUN_COMMAND("release", runButton);
KVTOOL_GUI_RUN_COMMAND("click", runClick);
KVTOOL_GUI_RUN_COMMAND("dblclick", runClick);
KVTOOL_GUI_RUN_COMMAND("keydown", runKey);
KVTOOL_GUI_RUN_COMMAND("keyup", runKey);
KVTOOL_GUI_RUN_COMMAND("key", runKey);
KVTOOL_GUI_RUN_COMMAND("combo", runCombo);
KVTOOL_GUI_RUN_COMMAND("keys", runKeys);
KVTOOL_GUI_RUN_COMMAND("type", runType);
KVTOOL_GUI_RUN_COMMAND("wheel", runWheel);
KVTOOL_GUI_RUN_COMMAND("tooltip", runTooltip);
KVTOOL_GUI_RUN_COMMAND("tooltipkey", runTooltip);
KVTOOL_GUI_RUN_COMMAND("tooltips", runTooltips);
KVTOOL_GUI_RUN_PRINT("log", printLog);
KVTOOL_GUI_RUN_PRINT("screen", printScreen);
KVTOOL_GUI_RUN_PRINT("focus", printRouted);
KVTOOL_GUI_RUN_PRINT("hover", printRouted);
KVTOOL_GUI_RUN_PRINT("capture", printRouted);
KVTOOL_GUI_RUN_PRINT("tooltip", printTooltip);
KVTOOL_GUI_RUN_PRINT("cursor", printCursor);
KVTOOL_GUI_RUN_PRINT("logged", printLogged);
KVTOOL_GUI_RUN_PRINT("input", printInput);
KVTOOL_GUI_RUN_PASS_HOOK(countInputFlags);

}  // namespace kvtool
