// kvtool gui run: the colour selection pick and the dirt panel's grunge box.
//   fxpick PATH R G B A
//       delivers a picked colour to the armed picker of the colour selection of layer PATH of the
//       current project (as a viewport pick on its ID map would); prints picked=0|1 (0 when the
//       effect armed no picker)
//   fxcolor PATH pick|delete I
//       presses the pick or delete button of entry I of that effect's panel
//   print fxcolors PATH
//       fxcolors={"source": N, "selected": I, "armed": bool, "requests": N (pick requests the run's
//       picker took), "colors": [[r, g, b, threshold]...]}
//   fxdrop NAME FILE
//       drops an image file on the texture box NAME of a panel (the dirt panel's grunge box)
// The viewport's colour picker is not part of the run: a pick request arms the run's own
// recording picker, which fxpick answers.
#include <cstdio>
#include <string>

#include "effects/effectcolormask.h"
#include "gui/button.h"
#include "gui/texturebox.h"
#include "kvtool_gui_run.h"
#include "layers/layer.h"
#include "layers/layerproject.h"

namespace kvtool {

// Named rather than anonymous: kvtool builds its sources in unity batches.
namespace mapdriven {

using orvo::SmartReference;

orvo::Layer* mapDrivenLayerAt(const std::string& p_path) {
  orvo::LayerProject* project = orvo::currentProject();
  if (!project || !project->root) return nullptr;
  orvo::Layer* at = project->root.get();
  size_t start = 0;
  while (start <= p_path.size()) {
    size_t end = p_path.find('/', start);
    if (end == std::string::npos) end = p_path.size();
    const std::string name = p_path.substr(start, end - start);
    orvo::Layer* next = nullptr;
    for (const auto* list : {&at->children, &at->masks})
      for (const SmartReference<orvo::Layer>& sub : *list)
        if (!next && sub->name == name) next = sub.get();
    if (!next) return nullptr;
    at = next;
    start = end + 1;
  }
  return at;
}

orvo::EffectColorMask* colorMaskAt(const std::string& p_path) {
  orvo::Layer* layer = mapDrivenLayerAt(p_path);
  return layer ? dynamic_cast<orvo::EffectColorMask*>(layer->contentEffect.get()) : nullptr;
}

// The run's picker: a request is armed at once (and counted) and waits for fxpick.
int s_pickRequests = 0;
const bool s_recordingPicker = [] {
  orvo::EffectColorPickHooks& hooks = orvo::effectColorPickHooks();
  if (!hooks.arm)
    hooks.arm = decltype(hooks.arm)(
        [](SmartReference<orvo::TextureResource> p_map, orvo::LayerProject*, orvo::Function<void(const float*)>) {
          ++s_pickRequests;
          return bool(p_map);
        });
  return true;
}();

std::string number(double p_value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.9g", p_value);
  return text;
}

std::string runPick(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 6) return "fxpick PATH R G B A";
  orvo::EffectColorMask* mask = colorMaskAt(p_t[1]);
  if (!mask) return "fxpick: no colour selection at '" + p_t[1] + "' in the current project";
  float rgba[4];
  for (int i = 0; i < 4; ++i) {
    double value = 0.0;
    if (!parseDouble(p_t[2 + i], value)) return "fxpick: R G B A are numbers";
    rgba[i] = float(value);
  }
  if (!mask->pickArmed) {
    r_state.print("picked=0");
    return "";
  }
  mask->onColorPicked(rgba);
  r_state.print("picked=1");
  return "";
}

std::string runColor(RunState&, const Tokens& p_t) {
  if (p_t.size() != 4 || (p_t[2] != "pick" && p_t[2] != "delete")) return "fxcolor PATH pick|delete I";
  orvo::EffectColorMask* mask = colorMaskAt(p_t[1]);
  if (!mask) return "fxcolor: no colour selection at '" + p_t[1] + "' in the current project";
  long long index = 0;
  if (!parseInt(p_t[3], index) || index < 0 || index >= (long long)mask->colors.size())
    return "fxcolor: no entry " + p_t[3];
  const orvo::ColorMaskEntry& entry = mask->colors[size_t(index)];
  orvo::Button* button = p_t[2] == "pick" ? entry.pickButton : entry.deleteButton;
  if (!button) return "fxcolor: entry " + p_t[3] + " has no panel row";
  if (button->clickCallback) button->clickCallback(button);
  return "";
}

std::string printColors(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print fxcolors PATH";
  orvo::EffectColorMask* mask = colorMaskAt(p_t[2]);
  if (!mask) return "print fxcolors: no colour selection at '" + p_t[2] + "' in the current project";
  std::string json = "fxcolors={\"source\": ";
  json.append(std::to_string(mask->source));
  json.append(", \"selected\": ");
  json.append(std::to_string(mask->selected));
  json.append(mask->pickArmed ? ", \"armed\": true" : ", \"armed\": false");
  json.append(", \"requests\": ");
  json.append(std::to_string(s_pickRequests));
  json.append(", \"colors\": [");
  for (size_t i = 0; i < mask->colors.size(); ++i) {
    const orvo::ColorMaskEntry& e = mask->colors[i];
    if (i) json.append(", ");
    json.append("[");
    const float values[4] = {e.red, e.green, e.blue, e.threshold};
    for (int k = 0; k < 4; ++k) {
      if (k) json.append(", ");
      json.append(number(values[k]));
    }
    json.append("]");
  }
  json.append("]}");
  r_state.print(json);
  return "";
}

std::string runDrop(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "fxdrop NAME FILE";
  auto* box = dynamic_cast<orvo::TextureBox*>(r_state.findControl(p_t[1]));
  if (!box) return "fxdrop: no texture box named '" + p_t[1] + "'";
  box->loadTextureFile(p_t[2].c_str());
  return "";
}

KVTOOL_GUI_RUN_COMMAND("fxpick", runPick);
KVTOOL_GUI_RUN_COMMAND("fxcolor", runColor);
KVTOOL_GUI_RUN_COMMAND("fxdrop", runDrop);
KVTOOL_GUI_RUN_PRINT("fxcolors", printColors);

}  // namespace mapdriven

}  // namespace kvtool
