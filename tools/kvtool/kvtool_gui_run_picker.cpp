// kvtool gui run: curve and colour fields: add spline (a SplineEditor on a spline of the run's
// own), print spline, print curve; add colorpicker (events click, change, cancel), print picker,
// clipboard TYPE HEX (a typed payload as another process puts it on the clipboard), print beeps.
// Edits log NAME.change.
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "core/spline.h"
#include "gui/clipboard.h"
#include "gui/colorpicker.h"
#include "gui/shell.h"
#include "gui/pickerwindow.h"
#include "gui/uiframe.h"
#include "gui/splineeditor.h"
#include "kvtool_gui_run.h"
#include "kvtool_guitarget.h"

namespace kvtool {

namespace {

using orvo::Control;
using orvo::SmartReference;

// A spline editor of a fixed size.
class ScriptSplineEditor : public orvo::SplineEditor {
 public:
  // Gives the editor its full size at the origin, so it has a quad before the first layout.
  ScriptSplineEditor(float p_w, float p_h) : m_w(p_w), m_h(p_h) {
    orvo::GUIQuad q;
    q.setRect(0.0f, 0.0f, p_w, p_h);
    quad = q;
  }
  // Always asks for the size given on the add line and never stretches, which keeps curve
  // positions in a script independent of the panel's spare room.
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override {
    r_width = m_w;
    r_height = m_h;
    r_stretchX = r_stretchY = false;
  }

 private:
  float m_w, m_h;
};

// The splines the run's editors edit, by control name.
struct PickerRun {
  // The map owns the splines, while each editor works on a plain pointer to its own. An entry
  // therefore has to stay as long as its editor uses it.
  std::map<std::string, std::unique_ptr<orvo::Spline>> splines;
};

// The type code is compared before the static_cast. ScriptSplineEditor does not override the code
// in its own body, so the editors made here are found as well. An unknown name and a control of
// another type both give null.
orvo::SplineEditor* findSplineEditor(RunState& r_state, const std::string& p_name) {
  Control* control = r_state.findControl(p_name);
  if (!control || control->typeCode() != orvo::SplineEditor::kTypeCode) return nullptr;
  return static_cast<orvo::SplineEditor*>(control);
}

// "X:Y,X:Y,…" into points in increasing x; false on a malformed list.
bool parsePoints(const std::string& p_text, orvo::Spline& r_spline) {
  // Points are appended as they are read, so after a failure the spline may hold part of the list;
  // addSpline then discards it.
  std::stringstream list(p_text);
  std::string item;
  while (std::getline(list, item, ',')) {
    const size_t colon = item.find(':');
    float x = 0.0f, y = 0.0f;
    if (colon == std::string::npos || !runFloat(item.substr(0, colon), x) || !runFloat(item.substr(colon + 1), y))
      return false;
    // Only a step back in x is refused. Equal x values pass, so "0:0,0.5:1,0.5:0" is accepted.
    if (!r_spline.points.empty() && x < r_spline.points.back().x) return false;
    r_spline.points.push_back({x, y, 0.0f});
  }
  // An empty text runs the loop zero times and fails here, so a spline that passes has at least
  // one point.
  return !r_spline.points.empty();
}

std::string addSpline(RunState& r_state, const Tokens& p_t) {
  float w = 0.0f, h = 0.0f;
  if (p_t.size() != 6 || !runFloat(p_t[3], w) || !runFloat(p_t[4], h) || w <= 0.0f || h <= 0.0f)
    return "add spline NAME W H X:Y,...";
  auto spline = std::make_unique<orvo::Spline>();
  if (!parsePoints(p_t[5], *spline)) return "bad point list '" + p_t[5] + "' (X:Y,... in increasing x)";
  // Runs once the whole list is in and before the editor gets the spline, because the points were
  // stored with a zero third value.
  spline->computeDerivatives();
  SmartReference<ScriptSplineEditor> editor(new ScriptSplineEditor(w, h));
  // The editor gets the raw pointer while the local unique_ptr still owns the spline. Moving that
  // owner into the map below does not change the spline's address, so the pointer stays good.
  editor->setSpline(spline.get());
  const std::string name = p_t[2];
  RunState* state = &r_state;
  editor->changeCallback = [state, name]() { state->logEvent(name, "change"); };
  r_state.ext<PickerRun>().splines[name] = std::move(spline);
  return r_state.addToPanel(name, SmartReference<Control>(editor.get()));
}

std::string printSpline(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print spline NAME";
  orvo::SplineEditor* editor = findSplineEditor(r_state, p_t[2]);
  if (!editor || !editor->getSpline()) return "no spline editor '" + p_t[2] + "'";
  std::string out;
  // Separators go in front of every point but the first, and the outer brackets are added in the
  // print, so two points come out as [[x, y], [x, y]].
  for (const orvo::Spline::Point& p : editor->getSpline()->points)
    out += (out.empty() ? "[" : ", [") + runNum(p.x) + ", " + runNum(p.y) + "]";
  r_state.print("spline=[" + out + "]");
  return "";
}

std::string printCurve(RunState& r_state, const Tokens& p_t) {
  int n = 0;
  // N counts the intervals and is divided by below, so zero and negative values are refused.
  if (p_t.size() != 4 || !runInt(p_t[3], n) || n < 1) return "print curve NAME N";
  orvo::SplineEditor* editor = findSplineEditor(r_state, p_t[2]);
  if (!editor || !editor->getSpline()) return "no spline editor '" + p_t[2] + "'";
  std::string out;
  // The loop includes both ends and prints N + 1 samples: N = 4 evaluates the curve at 0, 0.25,
  // 0.5, 0.75 and 1.
  for (int i = 0; i <= n; ++i)
    out += (i ? ", " : "") + runNum(editor->getSpline()->evaluate(static_cast<float>(i) / static_cast<float>(n)));
  r_state.print("curve=[" + out + "]");
  return "";
}

std::string addColorpicker(RunState& r_state, const Tokens& p_t) {
  const char* usage =
      "add colorpicker NAME [gray] [R G B] [linear] [channel C] [label TEXT] [surface] [maplist] [sourcelist]";
  if (p_t.size() < 3) return usage;
  size_t next = 3;
  // The optional parts have a fixed order: "gray" counts only directly after the name, then the
  // three colour numbers, then the flags in any order. Written later, "gray" reaches the flag loop
  // and gives the usage line.
  const bool gray = p_t.size() > next && p_t[next] == "gray";
  if (gray) ++next;
  float rgb[3] = {1.0f, 1.0f, 1.0f};
  // A first token that is not a number means the colour was left out, and the token is then read
  // as a flag. Once the first number is accepted, the other two must be numbers as well.
  if (p_t.size() >= next + 3 && runFloat(p_t[next], rgb[0])) {
    for (int i = 1; i < 3; ++i)
      if (!runFloat(p_t[next + static_cast<size_t>(i)], rgb[i])) return usage;
    next += 3;
  }
  orvo::ColorSampleSource source;
  for (; next < p_t.size(); ++next) {
    const std::string& flag = p_t[next];
    if (flag == "linear") {
      source.linearGray = true;
    } else if (flag == "surface") {
      source.sampleSurface = true;
    } else if (flag == "maplist") {
      source.showMapList = true;
    } else if (flag == "sourcelist") {
      source.showSourceList = true;
    } else if (flag == "channel" && next + 1 < p_t.size() && runInt(p_t[next + 1], source.channel)) {
      ++next;
    } else if (flag == "label" && next + 1 < p_t.size()) {
      source.label = p_t[++next];
    } else {
      return usage;
    }
  }
  const std::string name = p_t[2];
  SmartReference<orvo::ColorPicker> field(new orvo::ColorPicker(name.c_str()));
  field->setGrayscale(gray);
  field->setSampleSource(source);
  // The starting colour is set before the callbacks are attached, so it cannot log an event under
  // this name.
  field->setColor(orvo::ColorRGBA{rgb[0], rgb[1], rgb[2], 1.0f}, false);
  RunState* state = &r_state;
  field->clickCallback = [state, name](Control*) { state->logEvent(name, "click"); };
  field->changeCallback = [state, name](Control*) { state->logEvent(name, "change"); };
  field->cancelCallback = [state, name](Control*) { state->logEvent(name, "cancel"); };
  return r_state.addToPanel(name, SmartReference<Control>(field.get()));
}

std::string printPicker(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print picker";
  orvo::ColorPicker* field = orvo::PickerWindow::getActivePicker();
  // The name is looked up only for an active field; without one the output shows null and not an
  // empty name.
  const std::string fieldName = field ? r_state.nameOf(field) : std::string();
  std::string shown;
  // Window visibility is tested apart from the active field, so the list can be empty or hold both
  // names whatever the field says.
  for (const char* window : {"colorpicker", "grayscalepicker"})
    if (orvo::UIFrame::isWindowVisible(window)) shown += std::string(shown.empty() ? "" : ", ") + "\"" + window + "\"";
  r_state.print("picker={\"field\": " + (field ? guiJsonString(fieldName) : std::string("null")) + ", \"shown\": [" +
                shown + "]}");
  return "";
}

// The bytes of a hex string; an error message for a malformed one.
std::string parseHex(const std::string& p_hex, std::vector<uint8_t>& r_bytes) {
  // An empty text passes this check and yields zero bytes, so an empty payload is allowed. An
  // empty return string means success.
  if (p_hex.size() % 2 != 0) return "odd number of hex digits in '" + p_hex + "'";
  // Gives 0 to 15 for a digit in either case and -1 for anything else, which the loop uses to
  // reject the text.
  auto digit = [](char p_c) {
    return p_c >= '0' && p_c <= '9' ? p_c - '0' : p_c >= 'a' && p_c <= 'f' ? p_c - 'a' + 10 : p_c >= 'A' && p_c <= 'F' ? p_c - 'A' + 10 : -1;
  };
  r_bytes.reserve(p_hex.size() / 2);
  for (size_t i = 0; i < p_hex.size(); i += 2) {
    const int high = digit(p_hex[i]), low = digit(p_hex[i + 1]);
    if (high < 0 || low < 0) return "bad hex digits in '" + p_hex + "'";
    // Two digits make one byte, the high one first: "3F" gives 3 * 16 + 15 = 63. Bytes are
    // appended, so callers pass an empty vector.
    r_bytes.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return "";
}

// clipboard TYPE HEX: the payload arrives in the tagged text form another process would write.
std::string runClipboard(RunState&, const Tokens& p_t) {
  if (p_t.size() != 3 || p_t[1].empty() || p_t[1].find(':') != std::string::npos) return "clipboard TYPE HEX";
  std::vector<uint8_t> bytes;
  const std::string error = parseHex(p_t[2], bytes);
  if (!error.empty()) return error;
  // The payload is first encoded to text and then handed over in that form, so the script
  // exercises the decoding path and not a direct hand-over of bytes.
  if (!orvo::addEncodedPayloadToClipboard(orvo::encodeClipboardPayload(p_t[1], bytes.data(), bytes.size())))
    return "the clipboard refused the payload";
  return "";
}

// cliptext HEX: the text of those bytes put on the clipboard, as another process would.
std::string runClipText(RunState&, const Tokens& p_t) {
  if (p_t.size() != 2) return "cliptext HEX";
  std::vector<uint8_t> bytes;
  const std::string error = parseHex(p_t[1], bytes);
  if (!error.empty()) return error;
  // The text is passed as a C string and so ends at the first zero byte: "410042" puts only "A" on
  // the clipboard.
  orvo::copyTextToClipboard(std::string(bytes.begin(), bytes.end()).c_str());
  return "";
}

std::string printBeeps(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print beeps";
  r_state.print("beeps=" + std::to_string(orvo::takeErrorBeepCount()));
  return "";
}

KVTOOL_GUI_RUN_ADD("spline", addSpline);
KVTOOL_GUI_RUN_PRINT("spline", printSpline);
KVTOOL_GUI_RUN_PRINT("curve", printCurve);
KVTOOL_GUI_RUN_ADD("colorpicker", addColorpicker);
KVTOOL_GUI_RUN_PRINT("picker", printPicker);
KVTOOL_GUI_RUN_PRINT("beeps", printBeeps);
KVTOOL_GUI_RUN_COMMAND("clipboard", runClipboard);
KVTOOL_GUI_RUN_COMMAND("cliptext", runClipText);

}  // namespace

}  // namespace kvtool
