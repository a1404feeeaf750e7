// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool gui run: the "Projection" drawer over a record of the run's own.
//   add projection NAME METHODS [JSON]
//       a container NAME in the current panel holding a Projection drawer offering the method
//       bit set METHODS over a record read from JSON (default settings without it); its
//       controls are named as object panels are (NAME/Projection/Projection Method,
//       NAME/Transform/Position.X ...); edits log NAME.change, method changes NAME.method
//   print projection NAME
//       projection=JSON (the record's JSON form) and hash=0x%016x (from the FNV-1 offset basis)
#include <cinttypes>
#include <cjson/cJSON.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "core/json.h"
#include "gui/autowindow.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "layerui/autoverticalstretchywindow.h"
#include "layerui/projectordrawer.h"

namespace kvtool {

namespace {

using orvo::SmartReference;

struct ProjectionRun {
  struct Entry {
    std::unique_ptr<orvo::Projector> record;
    SmartReference<orvo::AutoWindow> window;
    std::vector<orvo::Control*> named;
  };
  std::map<std::string, Entry> panels;
};

std::vector<orvo::Control*> rowItems(orvo::ProjectorDrawer& r_drawer) {
  std::vector<orvo::Control*> items;
  for (const auto& item : r_drawer.rows()->items) items.push_back(item.get());
  return items;
}

orvo::ProjectorDrawer* drawerOf(orvo::AutoWindow& r_window) {
  for (const auto& item : r_window.items)
    if (auto* drawer = dynamic_cast<orvo::ProjectorDrawer*>(item.get())) return drawer;
  return nullptr;
}

std::string addProjection(RunState& r_state, const Tokens& p_t) {
  const char* usage = "add projection NAME METHODS [JSON]";
  int methods = 0;
  if (p_t.size() < 4 || !runInt(p_t[3], methods) || methods < 0) return usage;
  const std::string name = p_t[2];
  auto record = std::make_unique<orvo::Projector>();
  if (p_t.size() > 4) {
    std::string text;
    for (size_t i = 4; i < p_t.size(); ++i) text += (i > 4 ? " " : "") + p_t[i];
    cJSON* root = cJSON_Parse(text.c_str());
    orvo::JSONNode json(orvo::makeReference<orvo::JSONRef>(root), root);
    if (!record->fromJSON(json)) return "add projection: JSON is not an object";
  }
  RunState* state = &r_state;
  record->onChange = [state, name] { state->logEvent(name, "change"); };
  record->onMethodChange = [state, name] { state->logEvent(name, "method"); };
  SmartReference<orvo::AutoWindow> window(new orvo::AutoWindow());
  window->setQuad(orvo::GUIQuad::rect(0, 0, 320, 400));
  orvo::ProjectorDrawer::create(record.get(), window.get(), methods, {});
  window->layout();
  const std::string problem = r_state.addToPanel(name, SmartReference<orvo::Control>(window.get()));
  if (!problem.empty()) return problem;
  auto& entry = r_state.ext<ProjectionRun>().panels[name];
  entry.record = std::move(record);
  entry.window = window;
  namePanelControls(r_state, name, *window);
  entry.named = rowItems(*drawerOf(*window));
  return "";
}

std::string printProjection(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print projection NAME";
  auto& panels = r_state.ext<ProjectionRun>().panels;
  const auto found = panels.find(p_t[2]);
  if (found == panels.end()) return "no projection '" + p_t[2] + "'";
  const orvo::Projector& record = *found->second.record;
  r_state.print("projection=" + record.toJSON(orvo::JSONNode()).toString(false));
  char hash[40];
  std::snprintf(hash, sizeof(hash), "hash=0x%016" PRIx64, record.hash(0xcbf29ce484222325ull));
  r_state.print(hash);
  return "";
}

// A method change rebuilds the rows: their names follow.
void renameRebuiltProjections(RunState& r_state) {
  for (auto& [name, entry] : r_state.ext<ProjectionRun>().panels) {
    orvo::ProjectorDrawer* drawer = drawerOf(*entry.window);
    if (!drawer || rowItems(*drawer) == entry.named) continue;
    namePanelControls(r_state, name, *entry.window);
    entry.named = rowItems(*drawer);
  }
}

}  // namespace

KVTOOL_GUI_RUN_ADD("projection", addProjection);
KVTOOL_GUI_RUN_PRINT("projection", printProjection);
KVTOOL_GUI_RUN_PASS_HOOK(renameRebuiltProjections);

}  // namespace kvtool
