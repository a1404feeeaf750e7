// kvtool gui run: the effect editors among the editor's named windows.
//   print gradienteditor   gradienteditor={"mode", "invert", "scale", "intensity", "culling", "falloff",
//                          "normalCulling", "icons": [settings row, in order], "toolbarIcons": [...],
//                          "selected": [icon, icon] (settings row, tool-bar row), "sections": [channel
//                          names], "closed": [channel names], "size": [w, h]}
//   print layergradient LAYER CH
//                          layergradient={"color": [[pos, mid, r, g, b, selected]...], "alpha": [[pos,
//                          mid, a, selected]...]} of the current project's paint layer LAYER
//   savepresetmask JSON  the "savepreset" window's setMask with JSON, shown; its onSave appends
//                        savepreset.save:MASK (the window's mask as one-line JSON) to the log
//   print savepreset     savepreset={"shown", "boxes": [{"label", "checked", "depth"}…], "mask": JSON}
//   print filleditor     filleditor={"size": [w, h], "stretch": [x, y], "children": N, "items": N,
//                        "drawer": TITLE or null, "placed": bool (the drawer lies in the tool
//                        settings window now), "builds": N (drawers the fill editor was given)}
// Controls: savepreset/LABEL (its check boxes by label), savepreset/Save.
#include <cjson/cJSON.h>

#include <string>

#include "core/json.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/drawer.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "kvtool_guitarget.h"
#include "layerui/filleditor.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/projectchannels.h"
#include "layerui/savepresetwindow.h"
#include "material/materialchannels.h"
#include "paint/effectpaint.h"
#include "tools/gradienteditor.h"

namespace kvtool {

// Has to list the same names as makeEffectEditorWindow: a name accepted here but not handled there
// would yield a null window.
bool isEffectEditorWindowName(const std::string& p_name) {
  return p_name == "gradienteditor" || p_name == "filleditor" || p_name == "savepreset";
}

// Builds a new window on each call without looking for an existing one, and returns null for a
// name it doesn't know.
orvo::SmartReference<orvo::Window> makeEffectEditorWindow(const std::string& p_name) {
  if (p_name == "filleditor") return orvo::SmartReference<orvo::Window>(new orvo::FillEditor());
  if (p_name == "savepreset") {
    orvo::installToolPresetOptionsWindow();
    return orvo::SmartReference<orvo::Window>(new orvo::SavePresetWindow(true));
  }
  if (p_name == "gradienteditor") return orvo::SmartReference<orvo::Window>(new orvo::GradientEditor());
  return nullptr;
}

namespace {

// Fetches the window through runEditorWindow and drops its error text: callers get null for a
// failure or for a window of another type, and report their own message.
orvo::SavePresetWindow* savePresetWindow(RunState& r_state) {
  std::string error;
  return dynamic_cast<orvo::SavePresetWindow*>(runEditorWindow(r_state, "savepreset", error));
}

// Runs as a pass hook and right after a mask is set. It uses findWindow, which only looks the
// window up, and does nothing while there is none.
void nameSavePresetControls(RunState& r_state) {
  auto* w = dynamic_cast<orvo::SavePresetWindow*>(orvo::WindowRegistry::findWindow("savepreset"));
  if (!w) return;
  // Goes through the window's direct items only. The label is the key, so of two controls with the
  // same text the later one holds the name.
  for (const orvo::SmartReference<orvo::Control>& item : w->items) {
    if (!item) continue;
    if (auto* box = dynamic_cast<orvo::CheckBox*>(item.get()))
      r_state.controls["savepreset/" + std::string(box->getText())] = item;
    else if (auto* button = dynamic_cast<orvo::Button*>(item.get()))
      r_state.controls["savepreset/" + std::string(button->getText())] = item;
  }
}

// Sets the callback, then the mask, then shows the window and names its controls, so the next
// script line can click a box or Save by label.
std::string runSavePresetMask(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "savepresetmask JSON";
  orvo::SavePresetWindow* w = savePresetWindow(r_state);
  if (!w) return "no \"savepreset\" window";
  // Anything that parses is handed over: the window decides what a non-object mask shows.
  cJSON* root = cJSON_Parse(p_t[1].c_str());
  // Stays a default node when the text doesn't parse, and the window is given that. Otherwise the
  // parsed tree is passed to a JSONRef, whose reference the node keeps beside the pointer.
  orvo::JSONNode node;
  if (root) node = orvo::JSONNode(orvo::makeReference<orvo::JSONRef>(root), root);
  RunState* state = &r_state;
  // Captures the window as a raw pointer: the window itself owns this callback, and a counted
  // reference in it would make the window keep itself alive. The mask is read when saving happens,
  // so the log shows the boxes' state at that time, not the JSON given here.
  w->onSave = [state, w]() { state->log.push_back("savepreset.save:" + w->mask.toString(false)); };
  w->setMask(node);
  orvo::UIFrame::showWindow(orvo::SmartReference<orvo::Window>(w));
  // Called directly so that the new boxes have names at once, without waiting for the next pass
  // hook.
  nameSavePresetControls(r_state);
  return "";
}

std::string printSavePreset(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print savepreset";
  orvo::SavePresetWindow* w = savePresetWindow(r_state);
  if (!w) return "no \"savepreset\" window";
  std::string boxes;
  // Boxes are printed in the window's own order with their depth, so the tree can be rebuilt from
  // the flat list. An entry without a check box prints as unchecked.
  for (const orvo::SavePresetWindow::Box& box : w->boxes)
    boxes += std::string(boxes.empty() ? "" : ", ") + "{\"label\": " + guiJsonString(box.key) +
             ", \"checked\": " + runBool(box.box && box.box->isChecked()) + ", \"depth\": " + std::to_string(box.depth) + "}";
  // "shown" is asked of the frames separately, because the window can exist without being visible.
  // An invalid mask prints as null, which keeps the line valid JSON.
  r_state.print("savepreset={\"shown\": " + runBool(orvo::UIFrame::isWindowVisible("savepreset")) + ", \"boxes\": [" +
                boxes + "], \"mask\": " + (w->mask.isValid() ? w->mask.toString(false) : std::string("null")) + "}");
  return "";
}

// ---- fill editor

// The fill editor's drawers seen so far: a new one counts as one more settings build.
struct FillEditorRun {
  // Only compared with the current drawer's address and never dereferenced; it doesn't keep the
  // old drawer alive.
  const orvo::Drawer* last = nullptr;
  int builds = 0;
};

// Counts a build whenever the editor holds a different drawer than at the last look. Drawer A seen
// first gives 1, A again in later passes stays 1, and B then gives 2. An empty slot changes
// nothing, so A coming back after one isn't counted again. Several replacements between two looks
// count once.
void watchFillEditor(RunState& r_state) {
  orvo::FillEditor* editor = orvo::FillEditor::find();
  FillEditorRun& run = r_state.ext<FillEditorRun>();
  if (editor && editor->fillSettingsDrawer && editor->fillSettingsDrawer.get() != run.last) {
    run.last = editor->fillSettingsDrawer.get();
    ++run.builds;
  }
}

// Reads the editor's layout, drawer and build count together; the error from runEditorWindow is
// preferred to the general message when there is one.
std::string printFillEditor(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print filleditor";
  std::string error;
  auto* editor = dynamic_cast<orvo::FillEditor*>(runEditorWindow(r_state, "filleditor", error));
  if (!editor) return error.empty() ? "no \"filleditor\" window" : error;
  // Looks once more before printing, so a drawer that arrived after the last pass hook is in the
  // count.
  watchFillEditor(r_state);
  float w = 0, h = 0;
  bool sx = false, sy = false;
  editor->getLayoutSize(w, h, sx, sy);
  const orvo::Drawer* drawer = editor->fillSettingsDrawer.get();
  bool placed = false;
  const orvo::Window* settings = orvo::WindowRegistry::findWindow("toolsettings");
  // Climbs from the drawer's parent until it meets the tool settings window or runs out of
  // parents. Without a drawer the loop doesn't start, and without that window no ancestor matches,
  // since c is non-null inside the loop; both give false.
  for (const orvo::Control* c = drawer ? drawer->getParent().get() : nullptr; c && !placed; c = c->getParent().get())
    placed = c == settings;
  r_state.print("filleditor={\"size\": [" + runNum(w) + ", " + runNum(h) + "], \"stretch\": [" + runBool(sx) + ", " +
                runBool(sy) + "], \"children\": " + std::to_string(editor->getChildren().size()) +
                ", \"items\": " + std::to_string(editor->items.size()) + ", \"drawer\": " +
                (drawer ? guiJsonString(drawer->getText()) : std::string("null")) + ", \"placed\": " +
                runBool(placed) + ", \"builds\": " + std::to_string(r_state.ext<FillEditorRun>().builds) + "}");
  return "";
}

// ---- gradient editor

orvo::GradientEditor* gradientEditor(RunState& r_state) {
  std::string error;
  return dynamic_cast<orvo::GradientEditor*>(runEditorWindow(r_state, "gradienteditor", error));
}

// Returns a finished JSON value: a quoted name, or a bare null when the button, its icon or the
// icon's name is missing. Callers insert it without adding quotes.
std::string iconOf(const orvo::Button* p_button) {
  if (!p_button || !p_button->icon || !p_button->icon->name()) return "null";
  std::string path = p_button->icon->name();
  const size_t slash = path.rfind('/');
  // Cuts the folder and then the extension, so "a/b.tga" becomes "b". Other extensions stay, and
  // so does a name that is just ".tga", because the length must exceed four.
  if (slash != std::string::npos) path = path.substr(slash + 1);
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".tga") == 0) path.resize(path.size() - 4);
  return guiJsonString(path);
}

// The projector buttons by mode name: gradienteditor/Gradient Settings/radial and
// gradienteditor/toolbar/radial.
const char* const kModeNames[orvo::GradientEditor::kModes] = {"linear", "radial", "reflected", "diamond", "knurled"};

// Runs as a pass hook and leaves the names alone until an editor exists. The general panel naming
// comes first; the mode names are then set on top of it.
void nameGradientEditorControls(RunState& r_state) {
  orvo::GradientEditor* editor = orvo::GradientEditor::find();
  if (!editor) return;
  namePanelControls(r_state, "gradienteditor", *editor);
  // Both button arrays and kModeNames are indexed by mode, not by position on screen, so a name
  // keeps pointing at the same mode if the row is reordered. A missing button is skipped.
  for (int m = 0; m < orvo::GradientEditor::kModes; ++m) {
    if (editor->settingsButtons[m])
      r_state.controls[std::string("gradienteditor/Gradient Settings/") + kModeNames[m]] =
          orvo::SmartReference<orvo::Control>(editor->settingsButtons[m].get());
    if (editor->toolBarButtons[m])
      r_state.controls[std::string("gradienteditor/toolbar/") + kModeNames[m]] =
          orvo::SmartReference<orvo::Control>(editor->toolBarButtons[m].get());
  }
}

// Reports the editor's own values, but takes the invert flag from the current paint effect if
// there is one.
std::string printGradientEditor(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print gradienteditor";
  orvo::GradientEditor* e = gradientEditor(r_state);
  if (!e) return "no \"gradienteditor\" window";
  // May be null when there is no current paint effect; the invert flag then comes from the
  // editor's placeholder value.
  const orvo::EffectPaint* effect = orvo::GradientEditor::currentPaintEffect();
  std::string icons, toolbar, selected[2] = {"null", "null"};
  // Walks the modes in kButtonOrder, so the icon lists follow the button order while the arrays
  // are still read by mode. Selected stays null for a row with no highlighted button; with
  // several, the last in this order is reported.
  for (int32_t m : orvo::GradientEditor::kButtonOrder) {
    if (e->settingsButtons[m]) {
      icons += std::string(icons.empty() ? "" : ", ") + iconOf(e->settingsButtons[m].get());
      if (e->settingsButtons[m]->isHighlighted()) selected[0] = iconOf(e->settingsButtons[m].get());
    }
    if (e->toolBarButtons[m]) {
      toolbar += std::string(toolbar.empty() ? "" : ", ") + iconOf(e->toolBarButtons[m].get());
      if (e->toolBarButtons[m]->isHighlighted()) selected[1] = iconOf(e->toolBarButtons[m].get());
    }
  }
  std::string sections, closed;
  // The mask has its low 24 bits set, so the walk isn't limited to the channels of the current
  // effect; it ends when the next channel reaches kProjectChannels.
  for (int c = orvo::firstEnabledChannel(0xFFFFFFu); c < orvo::kProjectChannels; c = orvo::nextActiveChannel(0xFFFFFFu, c)) {
    if (e->channels[c].colorSlider) sections += std::string(sections.empty() ? "" : ", ") + guiJsonString(orvo::projectChannelName(c));
    // Tested apart from the colour slider, so a channel can appear under "closed" without being
    // listed under "sections".
    if (!e->channels[c].sectionOpen) closed += std::string(closed.empty() ? "" : ", ") + guiJsonString(orvo::projectChannelName(c));
  }
  float w = 0, h = 0;
  bool sx = false, sy = false;
  e->getLayoutSize(w, h, sx, sy);
  r_state.print("gradienteditor={\"mode\": " + std::to_string(e->projectorMode) + ", \"invert\": " +
                runBool(effect ? effect->invertGradient : orvo::GradientEditor::placeholderInvert()) +
                ", \"scale\": " + runNum(e->scale) + ", \"intensity\": " + runNum(e->intensity) +
                ", \"culling\": " + runNum(e->backfaceCulling) + ", \"falloff\": " + runNum(e->backfaceFalloff) +
                ", \"normalCulling\": " + runBool(e->useNormalMapForCulling) + ", \"icons\": [" + icons +
                "], \"toolbarIcons\": [" + toolbar + "], \"selected\": [" + selected[0] + ", " + selected[1] +
                "], \"sections\": [" + sections + "], \"closed\": [" + closed + "], \"size\": [" + runNum(w) + ", " +
                runNum(h) + "]}");
  return "";
}

// Returns the first layer of this name whose content is a paint effect, or null, also when there
// is no current project.
orvo::EffectPaint* paintLayerNamed(const std::string& p_name) {
  orvo::LayerProject* project = orvo::currentProject();
  orvo::EffectPaint* found = nullptr;
  if (project)
    project->forEachLayer([&](orvo::Layer& r_layer) {
      // Once a match is found the remaining visits return at once. A layer with the right name but
      // other content leaves found null, so the search goes on to later layers of the same name.
      if (found || r_layer.name != p_name || !r_layer.contentEffect) return;
      found = dynamic_cast<orvo::EffectPaint*>(r_layer.contentEffect.get());
    });
  return found;
}

std::string printLayerGradient(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 4) return "print layergradient LAYER CHANNEL";
  orvo::EffectPaint* effect = paintLayerNamed(p_t[2]);
  if (!effect) return "print layergradient: no paint layer '" + p_t[2] + "' in the current project";
  // The channel name is matched without regard to case. The range check has to stay ahead of the
  // printing, because c indexes both gradient arrays.
  const int c = orvo::channelFromNameNoCase(p_t[3].c_str());
  if (c < 0 || c >= orvo::kProjectChannels) return "print layergradient: no channel '" + p_t[3] + "'";
  // Formats the handles of one gradient without the outer brackets, which the caller adds; a
  // gradient with no handles therefore prints as [].
  auto stops = [](const orvo::GradientData& p_gradient, bool p_alpha) {
    std::string out;
    for (const orvo::GradientHandle& h : p_gradient.handles) {
      out += std::string(out.empty() ? "[" : ", [") + runNum(h.position) + ", " + runNum(h.weightFraction);
      // An alpha stop has a single value, taken from the first colour component, so its entry has
      // four fields where a colour stop has six.
      if (p_alpha) out += ", " + runNum(h.color[0]);
      else out += ", " + runNum(h.color[0]) + ", " + runNum(h.color[1]) + ", " + runNum(h.color[2]);
      // The selected handle is matched by uid rather than by index, so the mark follows the handle
      // wherever it stands in the list.
      out += ", " + runBool(h.uid == p_gradient.selected) + "]";
    }
    return out;
  };
  r_state.print("layergradient={\"color\": [" + stops(effect->colourGradients.gradients[c], false) + "], \"alpha\": [" +
                stops(effect->alphaGradients.gradients[c], true) + "]}");
  return "";
}

}  // namespace

KVTOOL_GUI_RUN_PRINT("gradienteditor", printGradientEditor);
KVTOOL_GUI_RUN_PRINT("layergradient", printLayerGradient);
// The hooks registered here look for windows that already exist and do nothing otherwise, so they
// can run in scripts that don't open these editors.
KVTOOL_GUI_RUN_PASS_HOOK(nameGradientEditorControls);
KVTOOL_GUI_RUN_COMMAND("savepresetmask", runSavePresetMask);
KVTOOL_GUI_RUN_PRINT("savepreset", printSavePreset);
KVTOOL_GUI_RUN_PASS_HOOK(nameSavePresetControls);
KVTOOL_GUI_RUN_PRINT("filleditor", printFillEditor);
// Watching in the passes catches drawers that come and go between two "print filleditor" lines,
// which the print alone would miss.
KVTOOL_GUI_RUN_PASS_HOOK(watchFillEditor);

}  // namespace kvtool
