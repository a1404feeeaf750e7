// kvtool gui run: curve and colour fields: add spline (a SplineEditor on a spline of the run's
// own), print spline, print curve. Edits log NAME.change.
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "core/spline.h"
#include "gui/splineeditor.h"
#include "kvtool_gui_run.h"

namespace kvtool {

namespace {

using orvo::Control;
using orvo::SmartReference;

// A spline editor of a fixed size.
class ScriptSplineEditor : public orvo::SplineEditor {
 public:
  ScriptSplineEditor(float p_w, float p_h) : m_w(p_w), m_h(p_h) {
    orvo::GUIQuad q;
    q.setRect(0.0f, 0.0f, p_w, p_h);
    quad = q;
  }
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
  std::map<std::string, std::unique_ptr<orvo::Spline>> splines;
};

orvo::SplineEditor* findSplineEditor(RunState& r_state, const std::string& p_name) {
  Control* control = r_state.findControl(p_name);
  if (!control || control->typeCode() != orvo::SplineEditor::kTypeCode) return nullptr;
  return static_cast<orvo::SplineEditor*>(control);
}

// "X:Y,X:Y,…" into points in increasing x; false on a malformed list.
bool parsePoints(const std::string& p_text, orvo::Spline& r_spline) {
  std::stringstream list(p_text);
  std::string item;
  while (std::getline(list, item, ',')) {
    const size_t colon = item.find(':');
    float x = 0.0f, y = 0.0f;
    if (colon == std::string::npos || !runFloat(item.substr(0, colon), x) || !runFloat(item.substr(colon + 1), y))
      return false;
    if (!r_spline.points.empty() && x < r_spline.points.back().x) return false;
    r_spline.points.push_back({x, y, 0.0f});
  }
  return !r_spline.points.empty();
}

std::string addSpline(RunState& r_state, const Tokens& p_t) {
  float w = 0.0f, h = 0.0f;
  if (p_t.size() != 6 || !runFloat(p_t[3], w) || !runFloat(p_t[4], h) || w <= 0.0f || h <= 0.0f)
    return "add spline NAME W H X:Y,...";
  auto spline = std::make_unique<orvo::Spline>();
  if (!parsePoints(p_t[5], *spline)) return "bad point list '" + p_t[5] + "' (X:Y,... in increasing x)";
  spline->computeDerivatives();
  SmartReference<ScriptSplineEditor> editor(new ScriptSplineEditor(w, h));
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
  for (const orvo::Spline::Point& p : editor->getSpline()->points)
    out += (out.empty() ? "[" : ", [") + runNum(p.x) + ", " + runNum(p.y) + "]";
  r_state.print("spline=[" + out + "]");
  return "";
}

std::string printCurve(RunState& r_state, const Tokens& p_t) {
  int n = 0;
  if (p_t.size() != 4 || !runInt(p_t[3], n) || n < 1) return "print curve NAME N";
  orvo::SplineEditor* editor = findSplineEditor(r_state, p_t[2]);
  if (!editor || !editor->getSpline()) return "no spline editor '" + p_t[2] + "'";
  std::string out;
  for (int i = 0; i <= n; ++i)
    out += (i ? ", " : "") + runNum(editor->getSpline()->evaluate(static_cast<float>(i) / static_cast<float>(n)));
  r_state.print("curve=[" + out + "]");
  return "";
}

KVTOOL_GUI_RUN_ADD("spline", addSpline);
KVTOOL_GUI_RUN_PRINT("spline", printSpline);
KVTOOL_GUI_RUN_PRINT("curve", printCurve);

}  // namespace

}  // namespace kvtool
