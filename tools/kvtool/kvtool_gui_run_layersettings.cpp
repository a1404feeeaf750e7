// kvtool gui run: the Layer Settings window ("show layereffect" docks it).
//   print layersettings  layersettings={"effect": TAG or null, "layer": name or null, "undo",
//                        "activeMaps": [channel names offered] or null, "stretchy", "scroll",
//                        "layouts" (layout passes of the last placing)}
// Controls: layersettings.scroll (the scroll box), layersettings.activeMaps (the selector); a
// material surface editor the panel holds is layersettings/surface, its rows named as in
// "add surfaceeditor" (layersettings/surface/N/contrast.box ...).
#include <string>
#include <vector>

#include "gui/channelselector.h"
#include "gui/layerchannels.h"
#include "gui/scrollbox.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "kvtool_guitarget.h"
#include "layers/effect.h"
#include "layers/layer.h"
#include "layerui/layereffectwindow.h"
#include "layerui/materialsurfaceeditor.h"

namespace kvtool {

namespace {

void nameLayerSettingsControls(RunState& r_state) {
  orvo::LayerEffectWindow* w = orvo::findLayerSettingsWindow();
  if (!w) return;
  if (w->scrollBox) r_state.controls["layersettings.scroll"] = orvo::SmartReference<orvo::Control>(w->scrollBox.get());
  if (w->activeMaps) r_state.controls["layersettings.activeMaps"] = orvo::SmartReference<orvo::Control>(w->activeMaps);
  std::vector<orvo::Control*> pending;
  if (w->scrollBox) pending.push_back(w->scrollBox.get());
  while (!pending.empty()) {
    orvo::Control* at = pending.back();
    pending.pop_back();
    if (auto* editor = dynamic_cast<orvo::MaterialSurfaceEditor*>(at)) {
      r_state.controls["layersettings/surface"] = orvo::SmartReference<orvo::Control>(editor);
      nameSurfaceEditorRows(r_state, "layersettings/surface", *editor);
      return;
    }
    for (const orvo::SmartReference<orvo::Control>& child : at->getChildren())
      if (child) pending.push_back(child.get());
  }
}

std::string printLayerSettings(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print layersettings";
  orvo::LayerEffectWindow* w = orvo::findLayerSettingsWindow();
  if (!w) return "no Layer Settings window (show layereffect)";
  w->followSelection();
  orvo::Effect* effect = w->mEffect.get();
  std::string maps = "null";
  if (w->activeMaps) {
    maps.clear();
    // Display order is the selector's; names in channel order here.
    for (int c = 0; c < 24; ++c)
      if (w->offeredMaps >> c & 1u) maps += std::string(maps.empty() ? "" : ", ") + guiJsonString(orvo::channelName(c));
    maps = "[" + maps + "]";
  }
  r_state.print("layersettings={\"effect\": " +
                (effect ? guiJsonString(orvo::effectTagText(effect->typeTag())) : std::string("null")) +
                ", \"layer\": " + (effect && effect->owner ? guiJsonString(effect->owner->name) : std::string("null")) +
                ", \"undo\": " + guiJsonString(w->getUndoLabel()) + ", \"activeMaps\": " + maps +
                ", \"stretchy\": " + runBool(bool(w->stretchy)) + ", \"scroll\": " +
                runNum(w->scrollBox ? w->scrollBox->getScrollOffset() : 0.0f) +
                ", \"layouts\": " + std::to_string(w->lastLayoutPasses) + "}");
  return "";
}

}  // namespace

KVTOOL_GUI_RUN_PRINT("layersettings", printLayerSettings);
KVTOOL_GUI_RUN_PASS_HOOK(nameLayerSettingsControls);

}  // namespace kvtool
