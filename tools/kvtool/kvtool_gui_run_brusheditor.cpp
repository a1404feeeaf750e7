// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool gui run: the brush editor ("brusheditor", made by the editor at start-up).
//   print brusheditor           brusheditor={"brush": {PATH: V...}, "hash", "shown": [labels of
//                               visible controls], "disabled": [labels], "ticked": [labels of
//                               ticked boxes]} (PATHs of kvtool brush show)
//   print slotbrush LAYER [SLOT]
//                               slotbrush={PATH: V..., "material": hash, "mask": "0x%06x"} of that
//                               paint layer's tool slot (default 0) in the current project
//   print symmetrywidget        symmetrywidget={"enabled", "mode", "axis", "height", "shown": [labels],
//                               "disabled": [labels], "position": [3], "rotation": [3]} of the
//                               editor's symmetry panel (the current mode's axis and frame)
//   print stencilwidget         stencilwidget={"padding", "source": [w, h] | null, "processed": [w, h] |
//                               null, "renders", "overlayAlpha", "linked", "aspect"}: the padding
//                               and size of the prepared live stencil, its preprocess renders so
//                               far and the last overlay's alpha; the editor's stencil panel's
//                               texture, tiling link and tilingAspect (a number that is not
//                               finite prints as null)
//   savestencil FILE.png        the prepared live stencil as an 8-bit grey PNG, top row first
//                               (FILE in the --out folder unless absolute)
//   toolslot LAYER N            that paint layer's current tool index := N (0 painting, 1
//                               gradient, 2 flood fill), as activating those tools sets it
// The editor's controls are named brusheditor/DRAWER/LABEL as object panels are named; the
// preview image (with the brush context menu) is brusheditor.preview.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "gui/autoimagebox.h"
#include "image/imageops.h"
#include "imagefile/imagefile.h"
#include "paintsupport/layerpaintsupport.h"
#include "resource/textureresource.h"
#include "tools/stencilpasses.h"
#include "tools/stencilwidget.h"
#include "gui/checkbox.h"
#include "gui/scrollbox.h"
#include "gui/windowregistry.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "kvtool_guitarget.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "paint/effectpaint.h"
#include "tools/brusheditor.h"
#include "tools/symmetrywidget.h"

std::vector<std::pair<std::string, std::string>> kvtoolBrushFieldValues(const orvo::BrushSettings& p_brush);

namespace kvtool {

namespace {

// A brush show value as JSON: a number as it stands, anything else quoted.
std::string jsonValue(const std::string& p_text) {
  if (!p_text.empty()) {
    char* end = nullptr;
    std::strtod(p_text.c_str(), &end);
    if (end && *end == '\0' && p_text != "nan" && p_text != "inf" && p_text != "-inf") return p_text;
  }
  return guiJsonString(p_text);
}

std::string brushFields(const orvo::BrushSettings& p_brush) {
  std::string out;
  for (const auto& [path, value] : kvtoolBrushFieldValues(p_brush)) {
    if (!out.empty()) out += ", ";
    out += guiJsonString(path) + ": " + jsonValue(value);
  }
  return out;
}

std::string hashText(uint64_t p_hash) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%016" PRIx64, p_hash);
  return text;
}

// Whether the control and every parent up to the editor is shown (a closed drawer's content
// counts as shown: only hidden controls are left out).
bool shown(orvo::Control* p_control, orvo::Control* p_top) {
  for (orvo::Control* c = p_control; c && c != p_top; c = c->parentControl())
    if (c->isHidden()) return false;
  return true;
}

bool g_named = false;

void nameBrushEditor(RunState& r_state) {
  orvo::BrushEditor* editor = orvo::BrushEditor::find();
  if (!editor || !editor->scrollArea || g_named) return;
  g_named = true;
  namePanelControls(r_state, "brusheditor", *editor->scrollArea);
  if (editor->previewImage) r_state.controls["brusheditor.preview"] = orvo::SmartReference<orvo::Control>(editor->previewImage.get());
}

std::string printBrushEditor(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print brusheditor";
  orvo::BrushEditor* editor = orvo::BrushEditor::find();
  if (!editor) return "print brusheditor: no brush editor";
  nameBrushEditor(r_state);
  std::string visible, disabled, ticked;
  auto append = [](std::string& r_list, const std::string& p_label) {
    if (!r_list.empty()) r_list += ", ";
    r_list += guiJsonString(p_label);
  };
  std::vector<orvo::Control*> stack = {editor};
  while (!stack.empty()) {
    orvo::Control* c = stack.back();
    stack.pop_back();
    const std::vector<orvo::SmartReference<orvo::Control>>& children = c->getChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(it->get());
    const std::string label = c->getText();
    if (label.empty()) continue;
    if (!shown(c, editor)) continue;
    append(visible, label);
    if (!c->isEnabled()) append(disabled, label);
    if (c->typeCode() == orvo::CheckBox::kTypeCode && static_cast<orvo::CheckBox*>(c)->isChecked()) append(ticked, label);
  }
  // The boxes of closed drawers are not children until laid out: the projection rows by name.
  for (orvo::CheckBox* box : {editor->contiguousBox.get(), editor->distortionBox.get(), editor->occlusionBox.get(),
                              editor->normalMapBox.get()}) {
    if (!box || box->parentControl()) continue;
    const std::string label = box->getText();
    if (box->isHidden()) continue;
    append(visible, label);
    if (!box->isEnabled()) append(disabled, label);
    if (box->isChecked()) append(ticked, label);
  }
  r_state.print("brusheditor={\"brush\": {" + brushFields(editor->brush) + "}, \"hash\": \"" +
                hashText(editor->brush.hash()) + "\", \"shown\": [" + visible + "], \"disabled\": [" + disabled +
                "], \"ticked\": [" + ticked + "]}");
  return "";
}

orvo::Layer* findNamedLayer(orvo::Layer* p_layer, const std::string& p_name) {
  if (!p_layer) return nullptr;
  if (p_layer->name == p_name && p_layer->parent) return p_layer;
  for (const auto& child : p_layer->children)
    if (orvo::Layer* found = findNamedLayer(child.get(), p_name)) return found;
  return nullptr;
}

std::string printSlotBrush(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3 && p_t.size() != 4) return "print slotbrush LAYER [SLOT]";
  orvo::LayerProject* project = orvo::currentProject();
  if (!project) return "print slotbrush: no current project";
  orvo::Layer* layer = findNamedLayer(project->root.get(), p_t[2]);
  if (!layer) return "print slotbrush: no layer '" + p_t[2] + "'";
  auto* paint = dynamic_cast<orvo::EffectPaint*>(layer->contentEffect.get());
  if (!paint) return "print slotbrush: '" + p_t[2] + "' is not a paint layer";
  int slot = 0;
  if (p_t.size() == 4) {
    if (p_t[3].size() != 1 || p_t[3][0] < '0' || p_t[3][0] > '2') return "print slotbrush: SLOT is 0, 1 or 2";
    slot = p_t[3][0] - '0';
  }
  const orvo::PaintToolSettings& tool = paint->tools.slot(slot);
  uint64_t material = 1469598103934665603ull;
  for (int c = 0; c < 24; ++c) material = (material ^ tool.material.hash(c)) * 1099511628211ull;
  char mask[16];
  std::snprintf(mask, sizeof mask, "0x%06x", tool.channelMask);
  r_state.print("slotbrush={" + brushFields(tool.brush) + ", \"material\": \"" + hashText(material) +
                "\", \"mask\": \"" + mask + "\"}");
  return "";
}

// The labelled controls of a window and its nested windows in item order, with whether each is
// shown (it and every window up to p_top) and enabled.
void collectLabelled(orvo::AutoWindow& r_window, bool p_shown, std::vector<std::pair<orvo::Control*, bool>>& r_out) {
  for (const orvo::SmartReference<orvo::Control>& item : r_window.items) {
    if (!item) continue;
    const bool shown = p_shown && !item->isHidden();
    if (auto* window = dynamic_cast<orvo::AutoWindow*>(item.get())) {
      collectLabelled(*window, shown, r_out);
      continue;
    }
    if (*item->getText()) r_out.emplace_back(item.get(), shown);
  }
}

std::string printSymmetryWidget(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print symmetrywidget";
  orvo::BrushEditor* editor = orvo::BrushEditor::find();
  if (!editor || !editor->symmetryWidget) return "print symmetrywidget: no brush editor";
  orvo::SymmetryWidget& w = *editor->symmetryWidget;
  std::vector<std::pair<orvo::Control*, bool>> controls;
  collectLabelled(w, true, controls);
  std::string shownList, disabledList;
  for (const auto& [control, shown] : controls) {
    if (!shown) continue;
    const std::string label = guiJsonString(control->getText());
    if (!shownList.empty()) shownList.append(", ");
    shownList.append(label);
    if (control->isEnabled()) continue;
    if (!disabledList.empty()) disabledList.append(", ");
    disabledList.append(label);
  }
  const orvo::BrushSymmetrySettings& s = w.settings;
  const bool radial = s.mode == orvo::SYMMETRY_RADIAL;
  const orvo::XForm& x = radial ? s.radialPlane : s.mirrorPlane;
  float width = 0.0f, height = 0.0f;
  bool sx = false, sy = false;
  w.getLayoutSize(width, height, sx, sy);
  auto triple = [](const float* p_v) {
    std::string out = "[";
    for (int i = 0; i < 3; ++i) {
      if (i) out.append(", ");
      out.append(runNum(p_v[i]));
    }
    out.append("]");
    return out;
  };
  std::string out = "symmetrywidget={\"enabled\": ";
  out.append(runBool(s.enabled != 0));
  out.append(radial ? ", \"mode\": \"radial\"" : ", \"mode\": \"mirror\"");
  out.append(", \"axis\": ");
  out.append(std::to_string(radial ? s.radialAxis : s.mirrorAxis));
  out.append(", \"height\": ");
  out.append(runNum(height));
  out.append(", \"shown\": [");
  out.append(shownList);
  out.append("], \"disabled\": [");
  out.append(disabledList);
  out.append("], \"position\": ");
  out.append(triple(x.translation));
  out.append(", \"rotation\": ");
  out.append(triple(x.rotation));
  out.append("}");
  r_state.print(out);
  return "";
}

std::string stencilTextureSize(const orvo::TextureResource* p_texture) {
  if (!p_texture) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "[%u, %u]", unsigned(p_texture->desc().width), unsigned(p_texture->desc().height));
  return text;
}

// A number of the print, null when it is not finite ("inf" is no JSON).
std::string jsonNum(double p_value) { return std::isfinite(p_value) ? runNum(p_value) : std::string("null"); }

std::string printStencilWidget(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print stencilwidget";
  orvo::BrushEditor* editor = orvo::BrushEditor::find();
  if (!editor || !editor->stencilWidget) return "print stencilwidget: no brush editor";
  const orvo::StencilWidget& w = *editor->stencilWidget;
  const orvo::StencilPassState& state = orvo::stencilPassState();
  std::string out = "stencilwidget={\"padding\": ";
  out.append(std::to_string(state.padding));
  out.append(", \"source\": ");
  out.append(stencilTextureSize(w.settings.texture.get()));
  out.append(", \"processed\": ");
  out.append(stencilTextureSize(state.processed.get()));
  out.append(", \"renders\": ");
  out.append(std::to_string(state.renders));
  out.append(", \"overlayAlpha\": ");
  out.append(jsonNum(state.overlayAlpha));
  out.append(", \"linked\": ");
  out.append(runBool(w.linkTiling));
  out.append(", \"aspect\": ");
  out.append(jsonNum(w.tilingAspect));
  out.append("}");
  r_state.print(out);
  return "";
}

std::string runSaveStencil(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "savestencil FILE.png";
  const orvo::SmartReference<orvo::TextureResource>& processed = orvo::processedStencilTexture();
  if (!processed) return "savestencil: no prepared stencil (it is off or has no texture)";
  orvo::ImageHandle image = orvo::LayerPaintSupport::textureToImageRows(processed.get(), false);
  if (orvo::hasLevels(image)) image = orvo::convertImageFormat(image, cpr::R8);
  if (!orvo::hasLevels(image)) return "savestencil: the stencil could not be read back";
  const std::string path = !p_t[1].empty() && p_t[1][0] == '/' ? p_t[1] : r_state.outDir + "/" + p_t[1];
  std::string error;
  if (!orvo::saveImageFileConverted(image, path.c_str(), &error)) return "savestencil: " + error;
  return "";
}

std::string runToolSlot(RunState&, const Tokens& p_t) {
  if (p_t.size() != 3 || p_t[2].size() != 1 || p_t[2][0] < '0' || p_t[2][0] > '2') return "toolslot LAYER 0|1|2";
  orvo::LayerProject* project = orvo::currentProject();
  orvo::Layer* layer = project ? findNamedLayer(project->root.get(), p_t[1]) : nullptr;
  auto* paint = layer ? dynamic_cast<orvo::EffectPaint*>(layer->contentEffect.get()) : nullptr;
  if (!paint) return "toolslot: no paint layer '" + p_t[1] + "' in the current project";
  paint->tools.activeSlot = p_t[2][0] - '0';
  return "";
}

void afterPass(RunState& r_state) { nameBrushEditor(r_state); }

}  // namespace

KVTOOL_GUI_RUN_PRINT("brusheditor", printBrushEditor);
KVTOOL_GUI_RUN_PRINT("slotbrush", printSlotBrush);
KVTOOL_GUI_RUN_COMMAND("toolslot", runToolSlot);
KVTOOL_GUI_RUN_PRINT("symmetrywidget", printSymmetryWidget);
KVTOOL_GUI_RUN_PRINT("stencilwidget", printStencilWidget);
KVTOOL_GUI_RUN_COMMAND("savestencil", runSaveStencil);
KVTOOL_GUI_RUN_PASS_HOOK(afterPass);

}  // namespace kvtool
