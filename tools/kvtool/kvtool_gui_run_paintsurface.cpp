// kvtool gui run: the paint surface window a paint layer places into "layereffect".
//   print paintsurface  paintsurface={"tool": CODE, "content": [kinds in order: "surface", "preview",
//                       "selector", "gradient"], "selector": [channel names] or null, "sections":
//                       [channel names], "rebuilds": N}
// Controls: paintsurface/DRAWER/LABEL (5.20's names inside the window), paintsurface/preview (the
// surface preview in the stretchy panel), paintsurface/selector (the "Active Maps" channel
// selector of the eraser and the gradient tool), paintsurface/surface (the material surface editor, for
// print surfaceeditor) with its rows paintsurface/surface/N/mode|color|gray|contrast.box ... as
// "add surfaceeditor" names them; the gradient sections' controls paintsurface/CHANNEL/colors and
// alphas (the stop sliders, their knobs .H%05d and .W%05d), color and alpha (the swatches),
// colorposition and alphaposition (the boxes), deletecolor and deletealpha, CHANNEL the display
// name.
#include <string>
#include <vector>

#include "scene/fourcc.h"
#include "gui/autoimagebox.h"
#include "gui/channelselector.h"
#include "gui/scrollbox.h"
#include "gui/textbox.h"
#include "gui/gradientslider.h"
#include "gui/colorpicker.h"
#include "gui/button.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "kvtool_guitarget.h"
#include "scene/scene.h"
#include "layers/projectchannels.h"
#include "layerui/layereffectwindow.h"
#include "layerui/materialsurfaceeditor.h"
#include "tools/gradienteditor.h"
#include "tools/painteffecteditor.h"

namespace kvtool {

namespace {

using orvo::SmartReference;

orvo::PaintEffectEditor* paintSurfaceWindow() {
  orvo::LayerEffectWindow* w = orvo::findLayerSettingsWindow();
  if (!w || !w->content) return nullptr;
  for (const orvo::SmartReference<orvo::Control>& item : w->content->items)
    if (auto* editor = dynamic_cast<orvo::PaintEffectEditor*>(item.get())) return editor;
  return nullptr;
}

uint32_t activeToolCode(RunState& r_state) {
  SmartReference<orvo::VPTool> tool = runScene(r_state).toolSlot.currentTool();
  return tool ? tool->getTypeCode() : 0u;
}

void namePaintSurfaceControls(RunState& r_state) {
  orvo::PaintEffectEditor* editor = paintSurfaceWindow();
  if (!editor) return;
  // The editor's tool bar rebuilds the Layer Settings window after a tool change; the run's
  // tool command does not pass through it.
  if (editor->toolCode != activeToolCode(r_state)) {
    orvo::rebuildLayerSettings();
    // The Layer Settings' own names follow the rebuild, so they keep none of the old panel.
    if (orvo::LayerEffectWindow* w = orvo::findLayerSettingsWindow()) {
      if (w->scrollBox) r_state.controls["layersettings.scroll"] = SmartReference<orvo::Control>(w->scrollBox.get());
      if (w->activeMaps) r_state.controls["layersettings.activeMaps"] = SmartReference<orvo::Control>(w->activeMaps);
      else r_state.controls.erase("layersettings.activeMaps");
    }
    editor = paintSurfaceWindow();
    if (!editor) return;
  }
  namePanelControls(r_state, "paintsurface", *editor);
  // The "Active Maps" selector of the eraser and the gradient tool.
  r_state.controls.erase("paintsurface/selector");
  std::vector<orvo::Control*> pending{editor};
  while (!pending.empty()) {
    orvo::Control* at = pending.back();
    pending.pop_back();
    if (auto* selector = dynamic_cast<orvo::ChannelSelector*>(at)) {
      r_state.controls["paintsurface/selector"] = SmartReference<orvo::Control>(selector);
      break;
    }
    for (const SmartReference<orvo::Control>& child : at->getChildren())
      if (child) pending.push_back(child.get());
  }
  if (editor->surfaceEditor && editor->surfaceEditor->previewImage())
    r_state.controls["paintsurface/preview"] = orvo::SmartReference<orvo::Control>(editor->surfaceEditor->previewImage());
  if (orvo::GradientEditor* gradients = orvo::GradientEditor::find()) {
    for (int c = 0; c < orvo::GradientEditor::kChannels; ++c) {
      const orvo::GradientEditor::ChannelRecord& r = gradients->channels[c];
      const std::string prefix = std::string("paintsurface/") + orvo::projectChannelName(c) + "/";
      const std::pair<const char*, orvo::Control*> named[] = {
          {"colors", r.colorSlider.get()},        {"alphas", r.alphaSlider.get()},
          {"color", r.colorPicker.get()},         {"alpha", r.alphaPicker.get()},
          {"colorposition", r.colorPositionBox.get()}, {"alphaposition", r.alphaPositionBox.get()},
          {"deletecolor", r.deleteColorButton.get()},  {"deletealpha", r.deleteAlphaButton.get()}};
      for (const auto& [suffix, control] : named) {
        if (control)
          r_state.controls[prefix + suffix] = SmartReference<orvo::Control>(control);
        else
          r_state.controls.erase(prefix + suffix);
      }
    }
  }
  if (editor->surfaceEditor) {
    r_state.controls["paintsurface/surface"] = orvo::SmartReference<orvo::Control>(editor->surfaceEditor);
    nameSurfaceEditorRows(r_state, "paintsurface/surface", *editor->surfaceEditor);
  } else {
    // The names of an earlier build's editor go with it, so they hold none of its controls.
    for (auto it = r_state.controls.begin(); it != r_state.controls.end();)
      it = it->first.rfind("paintsurface/surface", 0) == 0 ? r_state.controls.erase(it) : std::next(it);
  }
}

std::string printPaintSurface(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print paintsurface";
  orvo::LayerEffectWindow* w = orvo::findLayerSettingsWindow();
  if (!w) return "no Layer Settings window (show layereffect)";
  w->followSelection();
  orvo::PaintEffectEditor* e = paintSurfaceWindow();
  if (!e) return "print paintsurface: the Layer Settings window shows no paint layer";
  std::string kinds, selector = "null", sections;
  for (const char* kind : e->contentKinds) kinds += std::string(kinds.empty() ? "" : ", ") + guiJsonString(kind);
  if (e->offeredChannels) {
    selector.clear();
    for (int c = orvo::firstEnabledChannel(e->offeredChannels); c < orvo::kProjectChannels;
         c = orvo::nextActiveChannel(e->offeredChannels, c))
      selector += std::string(selector.empty() ? "" : ", ") + guiJsonString(orvo::projectChannelName(c));
    selector = "[" + selector + "]";
  }
  if (orvo::GradientEditor* g = orvo::GradientEditor::find())
    for (int c = orvo::firstEnabledChannel(0xFFFFFFu); c < orvo::kProjectChannels; c = orvo::nextActiveChannel(0xFFFFFFu, c))
      if (g->channels[c].colorSlider) sections += std::string(sections.empty() ? "" : ", ") + guiJsonString(orvo::projectChannelName(c));
  r_state.print("paintsurface={\"tool\": " + (e->toolCode ? guiJsonString(orvo::fourCCText(e->toolCode)) : std::string("null")) +
                ", \"content\": [" + kinds + "], \"selector\": " + selector + ", \"sections\": [" + sections +
                "], \"rebuilds\": " + std::to_string(e->rebuilds) + "}");
  return "";
}

}  // namespace

KVTOOL_GUI_RUN_PRINT("paintsurface", printPaintSurface);
KVTOOL_GUI_RUN_PASS_HOOK(namePaintSurfaceControls);

}  // namespace kvtool
