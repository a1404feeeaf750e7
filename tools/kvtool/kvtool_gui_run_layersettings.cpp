// kvtool gui run: the Layer Settings window ("show layereffect" docks it).
//   print layersettings  layersettings={"effect": TAG or null, "layer": name or null, "undo",
//                        "activeMaps": [channel names offered] or null, "stretchy", "scroll",
//                        "layouts" (layout passes of the last placing)}
// Controls: layersettings.scroll (the scroll box), layersettings.activeMaps (the selector).
#include <string>

#include "gui/channelselector.h"
#include "gui/layerchannels.h"
#include "gui/scrollbox.h"
#include "kvtool_gui_run.h"
#include "kvtool_guitarget.h"
#include "layers/effect.h"
#include "layers/layer.h"
#include "layerui/layereffectwindow.h"

namespace kvtool {

namespace {

void nameLayerSettingsControls(RunState& r_state) {
  orvo::LayerEffectWindow* w = orvo::findLayerSettingsWindow();
  if (!w) return;
  if (w->scrollBox) r_state.controls["layersettings.scroll"] = orvo::SmartReference<orvo::Control>(w->scrollBox.get());
  if (w->activeMaps) r_state.controls["layersettings.activeMaps"] = orvo::SmartReference<orvo::Control>(w->activeMaps);
}

std::string printLayerSettings(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print layersettings";
  orvo::LayerEffectWindow* w = orvo::findLayerSettingsWindow();
  if (!w) return "no Layer Settings window (show layereffect)";
  w->followSelection();
  orvo::Effect* effect = w->mEffect;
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
