// kvtool gui run: material panels.
//   add matpanel NAME SOURCE   MaterialResource::placeGUI into a window NAME of its own; SOURCE
//                              is a material text file or scene:MATERIAL (a material of the run's
//                              scene). Controls are named NAME/SLOT/FIELD (slot identifier and
//                              field name; float and int fields also NAME/SLOT/FIELD.slider and
//                              .box, texture fields NAME/SLOT/FIELD.viewport, the box's
//                              viewport-preview button), NAME/SLOT/list and NAME/SLOT/drawer;
//                              the custom shader's NAME/SRExtra/shader, /edit, /reload, /clear
//                              and /parameters
//   print material NAME        material=TEXT (the material text, a JSON string)
//   print slots NAME           slots=[{"slot", "title", "list", "open", "enabled"}...]
//   print events               events=[[slotMask, replaced]...]: material change events since
//                              the last print; a field's events also log NAME.live (a dragged
//                              slider) or NAME.commit
//   customdir DIR              the custom shaders are read from DIR/data/shader/mat/custom/
// Every pass takes the queued events (noting the material changes), hands them to the run's
// scene and names the panels' controls again (lists rebuild drawers, colour wells are made
// anew with each placement).
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/event.h"
#include "core/eventdispatch.h"
#include "core/eventqueue.h"
#include "editor/materialpanel.h"
#include "editor/matfieldcontrols.h"
#include "editor/srcustompanel.h"
#include "gui/autowindow.h"
#include "gui/uiframe.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "kvtool_guitarget.h"
#include "material/creatematerial.h"
#include "material/materialevents.h"
#include "material/materialresource.h"
#include "material/srcustom.h"
#include "material/subroutineslots.h"
#include "scene/scene.h"

namespace kvtool {

namespace {

using orvo::Control;
using orvo::MaterialResource;
using orvo::SmartReference;

// Set while a run has material panel state: only then do passes take the event queue.
bool s_matPanels = false;

struct MatPanelRun {
  MatPanelRun() { s_matPanels = true; }
  ~MatPanelRun() { s_matPanels = false; }
  std::map<std::string, SmartReference<MaterialResource>> panels;  // by panel name
  std::vector<std::string> events;                                  // "[mask, replaced]"
  bool installed = false;
};

MatPanelRun& matRun(RunState& r_state) {
  MatPanelRun& run = r_state.ext<MatPanelRun>();
  if (!run.installed) {
    orvo::installMaterialPanels();
    run.installed = true;
  }
  return run;
}

void nameControl(RunState& r_state, const std::string& p_name, Control* p_control) {
  if (p_control) r_state.controls[p_name] = SmartReference<Control>(p_control);
}

// The panel's controls under NAME/...; the names of its earlier controls go first.
void nameMatPanelControls(RunState& r_state, const std::string& p_panel, MaterialResource& r_material) {
  const std::string prefix = p_panel + "/";
  for (auto it = r_state.controls.begin(); it != r_state.controls.end();)
    it = it->first.compare(0, prefix.size(), prefix) == 0 ? r_state.controls.erase(it) : std::next(it);
  orvo::MaterialPanelState* state = orvo::materialPanelState(r_material);
  for (int32_t slot = 0; slot < int32_t(orvo::MATERIAL_SLOT_COUNT); ++slot) {
    const std::string slotName = prefix + orvo::slotIdentifier(slot) + "/";
    if (state) {
      nameControl(r_state, slotName + "list", state->slots[slot].list.get());
      nameControl(r_state, slotName + "drawer", state->slots[slot].drawer.get());
    }
    SmartReference<orvo::MaterialSubroutine> sub = r_material.getSubroutine(slot);
    if (!sub) continue;
    for (const SmartReference<orvo::MatField>& field : sub->fields()) {
      auto* c = dynamic_cast<orvo::MatFieldControls*>(field->guiState());
      if (!c) continue;
      const std::string name = slotName + field->getName();
      if (r_state.controls.count(name)) continue;  // the first field of a name keeps it
      if (c->slider) {
        nameControl(r_state, name, c->slider.get());
        nameControl(r_state, name + ".slider", c->slider.get());
        nameControl(r_state, name + ".box", c->box.get());
      }
      nameControl(r_state, name, c->check.get());
      nameControl(r_state, name, c->list.get());
      nameControl(r_state, name, c->picker.get());
      nameControl(r_state, name, c->texture.get());
      if (c->texture) nameControl(r_state, name + ".viewport", c->texture->getButton(orvo::TextureBox::VIEWPORT_PREVIEW));
    }
    if (auto* custom = dynamic_cast<orvo::SRCustom*>(sub.get()))
      if (auto* panel = dynamic_cast<orvo::SRCustomPanel*>(custom->panelState())) {
        nameControl(r_state, slotName + "shader", panel->shaderList.get());
        nameControl(r_state, slotName + "edit", panel->edit.get());
        nameControl(r_state, slotName + "reload", panel->reload.get());
        nameControl(r_state, slotName + "clear", panel->clear.get());
        nameControl(r_state, slotName + "parameters", panel->drawer.get());
      }
  }
}

std::string readText(const std::string& p_path, std::string& r_text) {
  std::ifstream in(p_path, std::ios::binary);
  if (!in) return "cannot read '" + p_path + "'";
  std::ostringstream all;
  all << in.rdbuf();
  r_text = all.str();
  return "";
}

std::string addMatPanel(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 4) return "add matpanel NAME SOURCE";
  MatPanelRun& run = matRun(r_state);
  const std::string& name = p_t[2];
  const std::string& source = p_t[3];
  SmartReference<MaterialResource> material;
  if (source.rfind("scene:", 0) == 0) {
    runScene(r_state);  // the scene's materials are in the resource cache
    orvo::Resource* found = orvo::findResource(source.substr(6).c_str());
    if (!found || found->typeCode() != orvo::RESOURCE_MATERIAL) return "no material '" + source.substr(6) + "' in the scene";
    material = SmartReference<MaterialResource>(static_cast<MaterialResource*>(found));
  } else {
    std::string text;
    const std::string problem = readText(source, text);
    if (!problem.empty()) return problem;
    material = orvo::createMaterial(text.c_str());
    if (!material) return "'" + source + "' holds no material";
  }
  std::string problem = runGuiRunCommand(r_state, {"window", name, "pref", "320", "900", "notfixed"});
  if (!problem.empty()) return problem;
  orvo::AutoWindow* window = r_state.panelWindow(name);
  if (!window) return "no panel '" + name + "'";
  if (orvo::UIFrame::getMainFrame()) {
    problem = runGuiRunCommand(r_state, {"show", name});
    if (!problem.empty()) return problem;
  }
  material->placeGUI(*window);
  window->layout();
  run.panels[name] = material;
  nameMatPanelControls(r_state, name, *material);
  return "";
}

std::string needPanel(RunState& r_state, const std::string& p_name, MaterialResource*& r_material) {
  auto it = matRun(r_state).panels.find(p_name);
  if (it == matRun(r_state).panels.end()) return "no material panel '" + p_name + "'";
  r_material = it->second.get();
  return "";
}

std::string printMaterial(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print material NAME";
  MaterialResource* material = nullptr;
  const std::string problem = needPanel(r_state, p_t[2], material);
  if (!problem.empty()) return problem;
  r_state.print("material=" + guiJsonString(material->toString()));
  return "";
}

std::string printSlots(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print slots NAME";
  MaterialResource* material = nullptr;
  const std::string problem = needPanel(r_state, p_t[2], material);
  if (!problem.empty()) return problem;
  orvo::MaterialPanelState* state = orvo::materialPanelState(*material);
  std::string line;
  for (int32_t slot = 0; state && slot < int32_t(orvo::MATERIAL_SLOT_COUNT); ++slot) {
    const orvo::MaterialPanelState::SlotPanel& record = state->slots[slot];
    if (!record.drawer) continue;
    if (!line.empty()) line += ", ";
    line += "{\"slot\": ";
    line += std::to_string(slot);
    line += ", \"title\": ";
    line += guiJsonString(record.drawer->getText());
    line += ", \"list\": ";
    line += record.list ? guiJsonString(record.list->getText()) : std::string("null");
    line += ", \"open\": ";
    line += runBool(record.drawer->isOpen());
    line += ", \"enabled\": ";
    line += runBool(record.drawer->isEnabled());
    line += "}";
  }
  r_state.print("slots=[" + line + "]");
  return "";
}

std::string printEvents(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print events";
  MatPanelRun& run = matRun(r_state);
  std::string line;
  for (const std::string& event : run.events) line += (line.empty() ? "" : ", ") + event;
  run.events.clear();
  r_state.print("events=[" + line + "]");
  return "";
}

std::string runCustomDir(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "customdir DIR";
  matRun(r_state);
  orvo::SRCustom::setCustomFolder(p_t[1] + "/data/shader/mat/custom/");
  return "";
}

// After every pass: the queued events are noted and delivered to the run's scene.
void takeMaterialEvents(RunState& r_state) {
  if (!s_matPanels) return;
  MatPanelRun* run = nullptr;
  std::vector<SmartReference<orvo::Event>> queued;
  while (SmartReference<orvo::Event> event = orvo::takeEvent()) queued.push_back(event);
  if (queued.empty()) return;
  for (SmartReference<orvo::Event>& event : queued) {
    if (auto* change = dynamic_cast<orvo::EventMaterialChange*>(event.get())) {
      if (!run) run = &matRun(r_state);
      std::string entry = "[";
      entry += std::to_string(change->slotMask);
      entry += change->subroutineReplaced ? ", true]" : ", false]";
      run->events.push_back(entry);
      if (change->fieldChanged)
        for (const auto& [name, material] : run->panels)
          if (material.get() == change->material.get()) r_state.logEvent(name, std::string(change->live ? "live" : "commit"));
    }
    orvo::postEvent(std::move(event));
  }
  orvo::dispatchEvents(&runScene(r_state), {});
  if (run)
    for (const auto& [name, material] : run->panels) nameMatPanelControls(r_state, name, *material);
}

}  // namespace

KVTOOL_GUI_RUN_ADD("matpanel", addMatPanel);
KVTOOL_GUI_RUN_PRINT("material", printMaterial);
KVTOOL_GUI_RUN_PRINT("slots", printSlots);
KVTOOL_GUI_RUN_PRINT("events", printEvents);
KVTOOL_GUI_RUN_COMMAND("customdir", runCustomDir);
KVTOOL_GUI_RUN_PASS_HOOK(takeMaterialEvents);

}  // namespace kvtool
