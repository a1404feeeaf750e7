// kvtool gui run: the Curve Editor window ("curve").
//   curve window            makes and registers the window (unbound) when there is none
//   curve bind              binds it to the run's own four curves (red, green, blue, master:
//                           identity lines at first); each onChange logs curve.changes
//   curve unbind            binds it to nothing, as closing its frame does
//   curve save | curve load the Presets list's "Save..." / "Load..." (the dialog answer, 5.7)
//   curve preset NAME       picks the preset of that name from the Presets list
//   curve set I X:Y,...     replaces curve I's points (derivatives computed), as an edit would
//   print curvewindow       curvewindow={"channel", "shown": [editor names], "curves":
//                           [[[x, y]...]x4] (red, green, blue, master), "presets": [names],
//                           "bound"}
// The window's controls are curve.channel, curve.presets, curve.clear and the editors
// curve.red, curve.green, curve.blue, curve.master.
#include <cstdio>
#include <string>

#include "core/spline.h"
#include "editor/curvewindow.h"
#include "gui/button.h"
#include "gui/listbox.h"
#include "gui/splineeditor.h"
#include "gui/windowregistry.h"
#include "kvtool_guitarget.h"
#include "kvtool_gui_run.h"

namespace kvtool {

namespace {

using orvo::SmartReference;

const char* const kEditorNames[4] = {"red", "green", "blue", "master"};

struct CurveRun {
  orvo::Spline curves[4];
  CurveRun() {
    for (orvo::Spline& curve : curves) curve.resetToIdentity();
  }
};

orvo::CurveWindow* curveWindow() {
  return dynamic_cast<orvo::CurveWindow*>(orvo::WindowRegistry::findWindow("curve"));
}

orvo::CurveWindow* ensureWindow() {
  if (orvo::CurveWindow* window = curveWindow()) return window;
  if (orvo::WindowRegistry::findWindow("curve")) return nullptr;
  SmartReference<orvo::CurveWindow> window(new orvo::CurveWindow());
  orvo::setCurveWindow(window.get());
  window->setName("curve");
  orvo::WindowRegistry::registerWindow("curve", SmartReference<orvo::Window>(window.get()));
  return window.get();
}

void nameCurveWindowControls(RunState& r_state) {
  orvo::CurveWindow* w = curveWindow();
  if (!w) return;
  r_state.controls["curve.channel"] = SmartReference<orvo::Control>(w->channelList());
  r_state.controls["curve.presets"] = SmartReference<orvo::Control>(w->presets());
  r_state.controls["curve.clear"] = SmartReference<orvo::Control>(w->clearButton());
  for (int i = 0; i < 4; ++i)
    r_state.controls[std::string("curve.") + kEditorNames[i]] = SmartReference<orvo::Control>(w->editor(i));
}

std::string runCurve(RunState& r_state, const Tokens& p_t) {
  const std::string usage = "curve window|bind|unbind|save|load|preset NAME|set I X:Y,...";
  if (p_t.size() < 2) return usage;
  const std::string& verb = p_t[1];
  orvo::CurveWindow* w = ensureWindow();
  if (!w) return "the name 'curve' is taken by another window";
  CurveRun& run = r_state.ext<CurveRun>();
  if (verb == "window" && p_t.size() == 2) {
  } else if (verb == "bind" && p_t.size() == 2) {
    w->bind(&run.curves[0], &run.curves[1], &run.curves[2], &run.curves[3]);
    w->onChange = [&r_state]() { r_state.log.push_back("curve.changes"); };
  } else if (verb == "unbind" && p_t.size() == 2) {
    w->onDetach();
  } else if ((verb == "save" || verb == "load") && p_t.size() == 2) {
    w->presets()->selectIndex(verb == "save" ? 0 : 1, true);
  } else if (verb == "preset" && p_t.size() == 3) {
    if (w->presets()->selectName(p_t[2].c_str(), true) < 0) return "no preset '" + p_t[2] + "'";
  } else if (verb == "set" && p_t.size() == 4) {
    const int index = std::atoi(p_t[2].c_str());
    if (index < 0 || index > 3) return "curve set: index 0..3";
    orvo::Spline& curve = run.curves[index];
    curve.points.clear();
    size_t at = 0;
    while (at <= p_t[3].size()) {
      size_t end = p_t[3].find(',', at);
      if (end == std::string::npos) end = p_t[3].size();
      float x = 0.0f, y = 0.0f;
      if (std::sscanf(p_t[3].substr(at, end - at).c_str(), "%f:%f", &x, &y) != 2) return "curve set: X:Y,...";
      curve.points.push_back({x, y, 0.0f});
      at = end + 1;
    }
    curve.computeDerivatives();
  } else {
    return usage;
  }
  nameCurveWindowControls(r_state);
  return "";
}

std::string printCurveWindow(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print curvewindow";
  orvo::CurveWindow* w = curveWindow();
  if (!w) return "no curve window (curve window)";
  std::string shown, curves, presets;
  for (int i = 0; i < 4; ++i) {
    if (!w->editor(i)->isHidden()) shown += std::string(shown.empty() ? "" : ", ") + guiJsonString(kEditorNames[i]);
    const orvo::Spline* spline = w->editor(i)->getSpline();
    if (!spline) spline = &r_state.ext<CurveRun>().curves[i];
    std::string points;
    for (const orvo::Spline::Point& p : spline->points)
      points += std::string(points.empty() ? "" : ", ") + "[" + runNum(p.x) + ", " + runNum(p.y) + "]";
    curves += std::string(i ? ", " : "") + "[" + points + "]";
  }
  for (const std::string& name : w->presetNames()) presets += std::string(presets.empty() ? "" : ", ") + guiJsonString(name);
  r_state.print("curvewindow={\"channel\": " + guiJsonString(w->channelList()->selectedLabel()) + ", \"shown\": [" + shown +
                "], \"curves\": [" + curves + "], \"presets\": [" + presets + "], \"bound\": " + runBool(w->isBound()) +
                "}");
  return "";
}

}  // namespace

KVTOOL_GUI_RUN_COMMAND("curve", runCurve);
KVTOOL_GUI_RUN_PRINT("curvewindow", printCurveWindow);
KVTOOL_GUI_RUN_PASS_HOOK(nameCurveWindowControls);

}  // namespace kvtool
