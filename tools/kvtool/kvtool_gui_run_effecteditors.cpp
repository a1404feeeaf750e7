// kvtool gui run: the save preset window of the editor's named windows.
//   savepresetmask JSON  the "savepreset" window's setMask with JSON, shown; its onSave appends
//                        savepreset.save:MASK (the window's mask as one-line JSON) to the log
//   print savepreset     savepreset={"shown", "boxes": [{"label", "checked", "depth"}…], "mask": JSON}
// Controls: savepreset/LABEL (its check boxes by label), savepreset/Save.
#include <cjson/cJSON.h>

#include <string>

#include "core/json.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "kvtool_guitarget.h"
#include "layerui/filleditor.h"
#include "layerui/savepresetwindow.h"

namespace kvtool {

bool isEffectEditorWindowName(const std::string& p_name) {
  return p_name == "gradienteditor" || p_name == "filleditor" || p_name == "savepreset";
}

orvo::SmartReference<orvo::Window> makeEffectEditorWindow(const std::string& p_name) {
  if (p_name == "filleditor") return orvo::SmartReference<orvo::Window>(new orvo::FillEditor());
  if (p_name == "savepreset") return orvo::SmartReference<orvo::Window>(new orvo::SavePresetWindow(true));
  return nullptr;
}

namespace {

orvo::SavePresetWindow* savePresetWindow(RunState& r_state) {
  std::string error;
  return dynamic_cast<orvo::SavePresetWindow*>(runEditorWindow(r_state, "savepreset", error));
}

void nameSavePresetControls(RunState& r_state) {
  auto* w = dynamic_cast<orvo::SavePresetWindow*>(orvo::WindowRegistry::findWindow("savepreset"));
  if (!w) return;
  for (const orvo::SmartReference<orvo::Control>& item : w->items) {
    if (!item) continue;
    if (auto* box = dynamic_cast<orvo::CheckBox*>(item.get()))
      r_state.controls["savepreset/" + std::string(box->getText())] = item;
    else if (auto* button = dynamic_cast<orvo::Button*>(item.get()))
      r_state.controls["savepreset/" + std::string(button->getText())] = item;
  }
}

std::string runSavePresetMask(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "savepresetmask JSON";
  orvo::SavePresetWindow* w = savePresetWindow(r_state);
  if (!w) return "no \"savepreset\" window";
  // Anything that parses is handed over: the window decides what a non-object mask shows.
  cJSON* root = cJSON_Parse(p_t[1].c_str());
  orvo::JSONNode node;
  if (root) node = orvo::JSONNode(orvo::makeReference<orvo::JSONRef>(root), root);
  RunState* state = &r_state;
  w->onSave = [state, w]() { state->log.push_back("savepreset.save:" + w->mask.toString(false)); };
  w->setMask(node);
  orvo::UIFrame::showWindow(orvo::SmartReference<orvo::Window>(w));
  nameSavePresetControls(r_state);
  return "";
}

std::string printSavePreset(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print savepreset";
  orvo::SavePresetWindow* w = savePresetWindow(r_state);
  if (!w) return "no \"savepreset\" window";
  std::string boxes;
  for (const orvo::SavePresetWindow::Box& box : w->boxes)
    boxes += std::string(boxes.empty() ? "" : ", ") + "{\"label\": " + guiJsonString(box.key) +
             ", \"checked\": " + runBool(box.box && box.box->isChecked()) + ", \"depth\": " + std::to_string(box.depth) + "}";
  r_state.print("savepreset={\"shown\": " + runBool(orvo::UIFrame::isWindowVisible("savepreset")) + ", \"boxes\": [" +
                boxes + "], \"mask\": " + (w->mask.isValid() ? w->mask.toString(false) : std::string("null")) + "}");
  return "";
}

}  // namespace

KVTOOL_GUI_RUN_COMMAND("savepresetmask", runSavePresetMask);
KVTOOL_GUI_RUN_PRINT("savepreset", printSavePreset);
KVTOOL_GUI_RUN_PASS_HOOK(nameSavePresetControls);

}  // namespace kvtool
