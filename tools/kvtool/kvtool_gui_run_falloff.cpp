// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool gui run: the brush's backface falloff panel.
//   falloff F A      a FalloffWidget in the window "falloff" (shown in the main frame's dock),
//                    bound to a brush whose projection falloff is F and culling angle A; one
//                    pass runs, so the graph takes the slider values and draws once
//   print falloff    falloff={"falloff": F, "maxAngle": A, "uMaxAngle": C, "drawn": N}
// Controls are named falloff/LABEL and falloff/LABEL.box. Edits log "falloff.change:F:A" with the graph's values when the owner is told.
#include <string>

#include "gui/guiroot.h"
#include "gui/uiframe.h"
#include "gui/windowcolumn.h"
#include "gui/windowdock.h"
#include "gui/windowregistry.h"
#include "gui/windowrow.h"
#include "gui/windowstack.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "paint/brushsettings.h"
#include "tools/falloffwidget.h"

namespace kvtool {

namespace {

struct FalloffRun {
  orvo::BrushSettings brush;
  orvo::SmartReference<orvo::FalloffWidget> widget;
};

std::string runFalloff(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "falloff F A";
  float falloff = 0.0f, angle = 0.0f;
  if (!runFloat(p_t[1], falloff) || !runFloat(p_t[2], angle)) return "falloff: F and A are numbers";
  FalloffRun& run = r_state.ext<FalloffRun>();
  orvo::AutoWindow* window = r_state.panelWindow("falloff");
  if (!window) {
    std::string problem = runGuiRunCommand(r_state, {"window", "falloff", "pref", "320", "200", "notfixed"});
    if (!problem.empty()) return problem;
    window = r_state.panelWindow("falloff");
    if (!window) return "falloff: no window 'falloff'";
    // A tab of the main frame's own stack, selected, so that snapshots of main show it.
    orvo::UIFrame* main = orvo::UIFrame::getMainFrame();
    orvo::WindowDock* dock = main && main->getRoot() ? main->getRoot()->getDock() : nullptr;
    orvo::WindowColumn* column = dock ? dock->autoColumn() : nullptr;
    orvo::WindowRow* row = column ? column->firstAutoRow() : nullptr;
    orvo::WindowStack* stack = row ? row->firstStack() : nullptr;
    if (!stack) return "falloff: the main frame has no stack to show the window in (main W H first)";
    if (!stack->addWindow(orvo::SmartReference<orvo::Window>(window))) return "falloff: the main stack refused the window";
    stack->selectTab("falloff");
    stack->setQuad(stack->getQuad());
  }
  run.brush.projection.falloff = falloff;
  run.brush.projection.maxAngle = angle;
  window->clear();
  run.widget = orvo::SmartReference<orvo::FalloffWidget>(new orvo::FalloffWidget);
  // The owner hears of an edit after the graph took it: the log shows the graph's values then.
  orvo::FalloffWidget* widget = run.widget.get();
  run.widget->onChange = [&r_state, widget](orvo::Control*) {
    const orvo::FalloffDisplay* d = widget->display();
    r_state.logEvent("falloff", "change:" + runNum(d ? d->falloff : -1.0f) + ":" + runNum(d ? d->maxAngle : -1.0f));
  };
  run.widget->bindValues(&run.brush.projection.falloff, &run.brush.projection.maxAngle);
  window->add(orvo::SmartReference<orvo::Control>(run.widget.get()));
  window->add(nullptr);
  window->layout();
  // The controls by 5.20's names (falloff/Backface Culling, falloff/Backface Culling.box ...).
  namePanelControls(r_state, "falloff", *window);
  r_state.controls["falloff/graph"] = orvo::SmartReference<orvo::Control>(run.widget->display());
  // One pass that also draws the frames.
  return runGuiRunCommand(r_state, {"draw", "1"});
}

std::string printFalloff(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print falloff";
  FalloffRun& run = r_state.ext<FalloffRun>();
  if (!run.widget || !run.widget->display()) return "print falloff: no falloff panel (falloff F A)";
  const orvo::FalloffDisplay& d = *run.widget->display();
  r_state.print("falloff={\"falloff\": " + runNum(d.falloff) + ", \"maxAngle\": " + runNum(d.maxAngle) +
                ", \"uMaxAngle\": " + runNum(d.boundMaxAngle) + ", \"drawn\": " + std::to_string(d.drawCount) + "}");
  return "";
}

}  // namespace

KVTOOL_GUI_RUN_COMMAND("falloff", runFalloff);
KVTOOL_GUI_RUN_PRINT("falloff", printFalloff);

}  // namespace kvtool
