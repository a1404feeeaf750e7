// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool gui run: the material surface editor over a surface of the run's own.
//   add surfaceeditor NAME [allowed MASK] [brush 0|1] [material FILE.qxmat]
//       a MaterialSurfaceEditor in the current panel (allowed default 0xffffff, every allowed
//       channel active); material: the surface starts with that file as reference material.
//       Row controls are named NAME/N/mode|texture|color|gray|contrast|invert|lefty|reset (N
//       the channel index; mode is the material-mode box; contrast.box and gray.box the number
//       boxes beside the sliders), the reference buttons NAME/relink, NAME/remove, NAME/edit,
//       NAME/import and the eyedropper NAME/sample; edits log NAME.change
//   print surfaceeditor NAME
//       surfaceeditor={"drawers": [titles shown], "open": [titles open], "projection": [methods
//       offered], "reference": TEXT, "rows": [{"channel", "mode", "source", "contrast",
//       "invert", "lefty", "handed", "color": [r, g, b], "slot"}...], "sampling": bool} (rows in display
//       order; slot: in mode 0, the row's texture slot holds the channel's texture; icons: its
//       invert and handedness buttons show the channel's flags;
//       sampling: the colour sampler runs for the editor, its eyedropper highlighted;
//       previews: surface previews rendered so far, previewDue: one is due; thumbnail: the
//       reference material's thumbnail was rendered);
//       NAME may also be a panel's editor control (a fill's settings panel: PANEL//msed)
//   surfcmd NAME LABEL [N]
//       runs the menu item LABEL of the editor (preview and Material Reference menus) or of
//       the row of channel N (NAME also a panel's editor control, as for print) → surfcmd=LABEL ok=0|1 (0: disabled, nothing to paste, or refused)
#include <map>
#include <memory>
#include <string>

#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/colorpicker.h"
#include "gui/contextmenu.h"
#include "gui/slider.h"
#include "gui/textbox.h"
#include "gui/drawer.h"
#include "gui/listbox.h"
#include "gui/menu.h"
#include "kvtool_gui_run.h"
#include "layerui/channeleditor.h"
#include "layerui/materialsurfaceeditor.h"
#include "layerui/projectordrawer.h"
#include "material/materialfile.h"

namespace kvtool {

namespace {

using orvo::SmartReference;

struct SurfaceEditorRun {
  struct Entry {
    std::unique_ptr<orvo::MaterialSurface> surface;
    std::unique_ptr<uint32_t> mask;
    SmartReference<orvo::MaterialSurfaceEditor> editor;
  };
  std::map<std::string, Entry> editors;
};

bool parseSurfaceMask(const std::string& p_text, uint32_t& r_mask) {
  try {
    size_t used = 0;
    const unsigned long long value = std::stoull(p_text, &used, 0);
    if (used != p_text.size() || value > 0xffffffull) return false;
    r_mask = uint32_t(value);
    return true;
  } catch (...) {
    return false;
  }
}

void nameEditorRows(RunState& r_state, const std::string& p_name, orvo::MaterialSurfaceEditor& r_editor) {
  for (int c = 0; c < orvo::MATERIAL_SURFACE_CHANNELS; ++c) {
    orvo::ChannelEditor* row = r_editor.row(c);
    const std::string prefix = p_name + "/" + std::to_string(c) + "/";
    const std::pair<const char*, orvo::Control*> named[] = {
        {"mode", row ? static_cast<orvo::Control*>(row->modeBox) : nullptr},
        {"texture", row ? row->textureSlot : nullptr},
        {"color", row ? static_cast<orvo::Control*>(row->colorPicker) : nullptr},
        {"gray", row ? static_cast<orvo::Control*>(row->graySlider) : nullptr},
        {"contrast", row ? static_cast<orvo::Control*>(row->contrastSlider) : nullptr},
        {"contrast.box", row ? static_cast<orvo::Control*>(row->contrastBox) : nullptr},
        {"gray.box", row ? static_cast<orvo::Control*>(row->grayBox) : nullptr},
        {"invert", row ? static_cast<orvo::Control*>(row->invertButton) : nullptr},
        {"lefty", row ? static_cast<orvo::Control*>(row->leftyButton) : nullptr},
        {"reset", row ? static_cast<orvo::Control*>(row->resetButton) : nullptr},
    };
    for (const auto& [suffix, control] : named) {
      if (control)
        r_state.controls[prefix + suffix] = SmartReference<orvo::Control>(control);
      else
        r_state.controls.erase(prefix + suffix);
    }
  }
  if (orvo::Button* sample = r_editor.sampleButton())
    r_state.controls[p_name + "/sample"] = SmartReference<orvo::Control>(sample);
  // The reference section's buttons, by their tooltip keys.
  std::vector<orvo::Control*> pending{&r_editor};
  while (!pending.empty()) {
    orvo::Control* at = pending.back();
    pending.pop_back();
    for (const SmartReference<orvo::Control>& child : at->getChildren()) {
      if (!child) continue;
      if (child->getTooltipKey() == "materialsurfaceeditor_edit") r_state.controls[p_name + "/edit"] = child;
      if (child->getTooltipKey() == "materialsurfaceeditor_import") r_state.controls[p_name + "/import"] = child;
      if (child->getTooltipKey() == "materialsurfaceeditor_relink") r_state.controls[p_name + "/relink"] = child;
      if (child->getTooltipKey() == "materialsurfaceeditor_remove") r_state.controls[p_name + "/remove"] = child;
      pending.push_back(child.get());
    }
  }
}

std::string addSurfaceEditor(RunState& r_state, const Tokens& p_t) {
  const char* usage = "add surfaceeditor NAME [allowed MASK] [brush 0|1] [material FILE.qxmat]";
  if (p_t.size() < 3 || (p_t.size() - 3) % 2) return usage;
  const std::string name = p_t[2];
  uint32_t allowed = 0xffffff;
  bool brush = false;
  std::string materialFile;
  for (size_t i = 3; i + 1 < p_t.size(); i += 2) {
    if (p_t[i] == "allowed") {
      if (!parseSurfaceMask(p_t[i + 1], allowed)) return usage;
    } else if (p_t[i] == "brush") {
      if (p_t[i + 1] != "0" && p_t[i + 1] != "1") return usage;
      brush = p_t[i + 1] == "1";
    } else if (p_t[i] == "material") {
      materialFile = p_t[i + 1];
    } else {
      return usage;
    }
  }
  auto& entry = r_state.ext<SurfaceEditorRun>().editors[name];
  entry.surface = std::make_unique<orvo::MaterialSurface>();
  if (!materialFile.empty()) {
    SmartReference<orvo::MaterialResource> material = orvo::loadMaterial(materialFile.c_str(), materialFile.c_str(), false);
    if (!material) return "add surfaceeditor: cannot load material '" + materialFile + "'";
    entry.surface->setMaterial(material, true);
  }
  entry.mask = std::make_unique<uint32_t>(allowed);
  entry.editor = SmartReference<orvo::MaterialSurfaceEditor>(
      new orvo::MaterialSurfaceEditor(entry.surface.get(), entry.mask.get(), allowed, brush));
  RunState* state = &r_state;
  entry.editor->onChanged = [state, name](orvo::Control*) { state->logEvent(name, "change"); };
  const std::string problem = r_state.addToPanel(name, SmartReference<orvo::Control>(entry.editor.get()));
  if (!problem.empty()) return problem;
  nameEditorRows(r_state, name, *entry.editor);
  return "";
}

std::string jsonText(const std::string& p_text) {
  std::string out = "\"";
  for (char c : p_text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

SurfaceEditorRun::Entry* findSurfaceEditor(RunState& r_state, const std::string& p_name) {
  auto& editors = r_state.ext<SurfaceEditorRun>().editors;
  const auto found = editors.find(p_name);
  return found == editors.end() ? nullptr : &found->second;
}

// Whether a row's toggle button (absent counts as right) shows the "_on" icon exactly when on.
bool iconShows(const orvo::Button* p_button, bool p_on) {
  if (!p_button || !p_button->icon || !p_button->icon->name()) return true;
  const std::string name = p_button->icon->name();
  return (name.find("_on.") != std::string::npos) == p_on;
}

std::string printSurfaceEditor(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print surfaceeditor NAME";
  SurfaceEditorRun::Entry* entry = findSurfaceEditor(r_state, p_t[2]);
  // A panel's own editor (a fill layer's settings panel: NAME//msed) reads the same way.
  auto* placed = entry ? nullptr : dynamic_cast<orvo::MaterialSurfaceEditor*>(r_state.findControl(p_t[2]));
  if (!entry && !(placed && placed->surface())) return "no surface editor '" + p_t[2] + "'";
  orvo::MaterialSurfaceEditor& editor = entry ? *entry->editor : *placed;
  std::string drawers, open;
  auto listDrawer = [&](orvo::Drawer* p_drawer) {
    if (!p_drawer || p_drawer->isHidden()) return;
    const std::string title = jsonText(p_drawer->getText());
    drawers += (drawers.empty() ? "" : ", ") + title;
    if (p_drawer->isOpen()) open += (open.empty() ? "" : ", ") + title;
  };
  listDrawer(editor.activeMapsDrawer());
  listDrawer(editor.projectionDrawer());
  listDrawer(editor.propertiesDrawer());
  listDrawer(editor.referenceDrawer());
  std::string methods;
  if (orvo::ProjectorDrawer* projection = editor.projectionDrawer()) {
    orvo::ListBox* list = projection->methodList();
    SmartReference<orvo::Menu> menu = list ? list->menu() : SmartReference<orvo::Menu>();
    for (size_t i = 0; menu && i < menu->itemCount(); ++i)
      if (orvo::Menu::MenuItem* item = menu->item(int(i)))
        if (!item->label.empty()) methods += (methods.empty() ? "" : ", ") + jsonText(item->label);
  }
  std::string rows;
  const int* order = orvo::channelDisplayOrder();
  const orvo::MaterialSurface& surface = entry ? *entry->surface : *placed->surface();
  for (int i = 0; i < orvo::MATERIAL_SURFACE_CHANNELS; ++i) {
    const int c = order[i];
    orvo::ChannelEditor* row = editor.row(c);
    if (!row) continue;
    const orvo::MaterialChannel& ch = surface.channels[c];
    float rgba[4];
    ch.getColor(rgba);
    rows += std::string(rows.empty() ? "" : ", ") + "{\"channel\": " + std::to_string(c) +
            ", \"mode\": " + std::to_string(ch.mode) + ", \"source\": " + std::to_string(int(ch.source(surface, c))) +
            ", \"contrast\": " + runNum(ch.getContrast()) + ", \"invert\": " + runBool(ch.getInvert()) +
            ", \"lefty\": " + runBool(ch.getLeftHandedNormals()) + ", \"handed\": " + runBool(row->leftyButton != nullptr) +
            ", \"color\": [" + runNum(rgba[0]) + ", " + runNum(rgba[1]) + ", " + runNum(rgba[2]) +
            "], \"slot\": " + runBool(ch.mode != 0 || row->slotTexture().get() == ch.texture.get()) +
            ", \"icons\": " + runBool(iconShows(row->invertButton, ch.getInvert()) && iconShows(row->leftyButton, ch.getLeftHandedNormals())) + "}";
  }
  r_state.print("surfaceeditor={\"drawers\": [" + drawers + "], \"open\": [" + open + "], \"projection\": [" + methods +
                "], \"reference\": " + jsonText(editor.referenceText()) + ", \"rows\": [" + rows +
                "], \"sampling\": " + runBool(editor.samplingColors() && editor.sampleButton() &&
                                               editor.sampleButton()->isHighlighted()) +
                ", \"previews\": " + std::to_string(editor.previewRenders()) +
                ", \"previewDue\": " + runBool(editor.previewDirty) +
                ", \"thumbnail\": " + runBool(editor.thumbnailKey() != 0) + "}");
  return "";
}

std::string runSurfaceCommand(RunState& r_state, const Tokens& p_t) {
  const char* usage = "surfcmd NAME LABEL [N]";
  if (p_t.size() != 3 && p_t.size() != 4 && p_t.size() != 5) return usage;
  SurfaceEditorRun::Entry* entry = findSurfaceEditor(r_state, p_t[1]);
  auto* placed = entry ? nullptr : dynamic_cast<orvo::MaterialSurfaceEditor*>(r_state.findControl(p_t[1]));
  if (!entry && !(placed && placed->surface())) return "no surface editor '" + p_t[1] + "'";
  orvo::MaterialSurfaceEditor& editor = entry ? *entry->editor : *placed;
  const std::string label = p_t[2];
  int channel = -1;
  if (p_t.size() == 4 && (!runInt(p_t[3], channel) || channel < 0 || channel >= orvo::MATERIAL_SURFACE_CHANNELS))
    return usage;
  std::vector<SmartReference<orvo::ContextMenu>> menus;
  if (channel >= 0) {
    if (!editor.row(channel)) return "surfcmd: channel " + std::to_string(channel) + " has no row";
    menus.emplace_back(editor.buildChannelMenu(channel));
  } else {
    menus.emplace_back(editor.buildPreviewMenu());
    menus.emplace_back(editor.buildReferenceMenu());
  }
  for (auto& menu : menus) {
    for (size_t i = 0; i < menu->itemCount(); ++i) {
      orvo::Menu::MenuItem* item = menu->item(int(i));
      if (!item || item->label != label) continue;
      bool ok = menu->isRowEnabled(int(i));
      if (ok) {
        if (label.rfind("Copy ", 0) == 0) {
          editor.copySurfaceData();
        } else if (channel >= 0) {
          ok = editor.pasteChannelData(channel);
        } else if (label == "Paste Surface Data") {
          ok = editor.pasteSurfaceData();
        } else {
          ok = editor.pasteMaterialReference();
        }
      }
      r_state.print("surfcmd=" + label + " ok=" + std::string(ok ? "1" : "0"));
      return "";
    }
  }
  return "surfcmd: no menu item '" + label + "'";
}

// Rows rebuild inside GUI ticks: their names follow.
void renameSurfaceEditorRows(RunState& r_state) {
  for (auto& [name, entry] : r_state.ext<SurfaceEditorRun>().editors) nameEditorRows(r_state, name, *entry.editor);
}

}  // namespace

void nameSurfaceEditorRows(RunState& r_state, const std::string& p_name, orvo::MaterialSurfaceEditor& r_editor) {
  nameEditorRows(r_state, p_name, r_editor);
}

KVTOOL_GUI_RUN_ADD("surfaceeditor", addSurfaceEditor);
KVTOOL_GUI_RUN_PRINT("surfaceeditor", printSurfaceEditor);
KVTOOL_GUI_RUN_COMMAND("surfcmd", runSurfaceCommand);
KVTOOL_GUI_RUN_PASS_HOOK(renameSurfaceEditorRows);

}  // namespace kvtool
