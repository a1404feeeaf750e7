// kvtool gui run: the channel gradients of a layer effect, as a file would set them.
//   fxgradient PATH CHANNEL color|alpha P:R:G:B[:A],...
//       the colour or alpha gradient of channel CHANNEL (0-23) of the effect of layer PATH of
//       the current texture project gets those stops (weights 0.5, the first selected); a
//       panel showing the gradient rebuilds its handles
#include <string>
#include <vector>

#include "effects/channelgradienteditor.h"
#include "effects/effectclasses.h"
#include "kvtool_gui_run.h"
#include "layers/effect.h"
#include "layers/layer.h"
#include "layers/layerproject.h"

namespace kvtool {

namespace {

// Replaces all stops of one channel gradient on a layer's effect with those given as text. The
// layer is found by walking names down from the project root, whose own name is not part of the
// path; at each level the first match wins, children before masks. All stops are parsed before the
// gradient is touched, so a bad list changes nothing. Then the handles are rebuilt and sorted, the
// texture and any panel are refreshed, and the project is marked as changed.
orvo::Layer* layerOfPath(const std::string& p_path) {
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
      for (const orvo::SmartReference<orvo::Layer>& sub : *list)
        if (!next && sub->name == name) next = sub.get();
    if (!next) return nullptr;
    at = next;
    start = end + 1;
  }
  return at;
}

std::string runFxGradient(RunState& r_state, const Tokens& p_t) {
  (void)r_state;
  const char* usage = "fxgradient PATH CHANNEL color|alpha P:R:G:B[:A],...";
  if (p_t.size() != 5 || (p_t[3] != "color" && p_t[3] != "alpha")) return usage;
  orvo::Layer* layer = layerOfPath(p_t[1]);
  if (!layer || !layer->contentEffect) return "fxgradient: no layer with an effect at '" + p_t[1] + "' in the current project";
  orvo::ChannelGradientEditor* editor = orvo::channelGradientEditorOf(layer->contentEffect.get());
  if (!editor) return "fxgradient: the effect of '" + p_t[1] + "' has no channel gradients";
  int channel = 0;
  if (!runInt(p_t[2], channel) || channel < 0 || channel > 23) return "fxgradient: CHANNEL is 0-23, not '" + p_t[2] + "'";
  std::vector<std::vector<float>> stops;
  size_t start = 0;
  // The comparison includes the end of the text, so a trailing comma yields one more, empty item,
  // which is refused as a bad stop.
  while (start <= p_t[4].size()) {
    size_t end = p_t[4].find(',', start);
    if (end == std::string::npos) end = p_t[4].size();
    const std::string item = p_t[4].substr(start, end - start);
    std::vector<float> parts;
    size_t at = 0;
    while (at <= item.size()) {
      size_t colon = item.find(':', at);
      if (colon == std::string::npos) colon = item.size();
      float v = 0.0f;
      if (!runFloat(item.substr(at, colon - at), v)) return "fxgradient: bad stop '" + item + "' (P:R:G:B[:A])";
      parts.push_back(v);
      at = colon + 1;
    }
    if (parts.size() != 4 && parts.size() != 5) return "fxgradient: bad stop '" + item + "' (P:R:G:B[:A])";
    if (parts[0] < 0.0f || parts[0] > 1.0f) return "fxgradient: a stop's position is 0 to 1, not '" + item + "'";
    // Without an alpha the stop is opaque. Padding to five values also ensures that four floats
    // follow the position for addHandle: 0.5:1:0:0 becomes 0.5, 1, 0, 0, 1.
    if (parts.size() == 4) parts.push_back(1.0f);
    stops.push_back(parts);
    start = end + 1;
  }
  const bool alpha = p_t[3] == "alpha";
  orvo::GradientData& gradient = alpha ? editor->alphaGradients[channel] : editor->colorGradients[channel];
  gradient.handles.clear();
  for (size_t i = 0; i < stops.size(); ++i) gradient.addHandle(stops[i][0], 0.5f, &stops[i][1], i == 0);
  // Set again once all handles exist, so each starts at the middle whatever the adding left there.
  for (orvo::GradientHandle& h : gradient.handles) h.weightFraction = 0.5f;
  // Sorting lets the stops be written in any order. The selected one is the first written, not the
  // lowest: a list starting with position 1 selects that stop.
  orvo::GradientData::sortAndUpdateWeights(gradient.handles, true);
  gradient.updateTexture();
  editor->refreshChannelControls(channel);
  layer->contentEffect->markProjectDirty();
  return "";
}

KVTOOL_GUI_RUN_COMMAND("fxgradient", runFxGradient);

}  // namespace

}  // namespace kvtool
