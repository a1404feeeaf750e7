/*
 * Builds the texture project's panel and carries its edits into the project. Controls edit two
 * program-wide copies, one of the map options and one of the export settings; placing a panel
 * fills both from the object's project and drops the panels of other objects. The setters write
 * the project first and then refresh the controls from it. Export edits are compared with what the
 * panel last showed, so that changes made elsewhere survive. Per-object panel state sits in a map
 * keyed by the object's address, and refreshes do nothing for an object without an entry.
 */
#include "layerui/textureprojectpanel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>

#include "core/actionnames.h"
#include "core/eventqueue.h"
#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/path.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/drawer.h"
#include "gui/framegui.h"
#include "gui/listbox.h"
#include "gui/slider.h"
#include "gui/textbox.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "imagefile/imagefile.h"
#include "layers/compositor.h"
#include "layers/inputmap.h"
#include "layers/layerproject.h"
#include "layers/layerprojectevents.h"
#include "layers/paintersceneobject.h"
#include "layers/projectchannels.h"
#include "layerui/mapsettingswindow.h"
#include "layerui/projectresizedialog.h"
#include "layerui/psodropper.h"
#include "layerui/smarttext.h"
#include "material/creatematerial.h"
#include "material/materialanimator.h"
#include "material/materialresource.h"
#include "resource/resource.h"
#include "scene/fourcc.h"
#include "scene/objectpanelbuilders.h"

namespace orvo {

namespace {

// Never destroyed: controls left in it at exit would outlive the windows and devices they
// point into.
std::map<const PainterSceneObject*, TextureProjectPanel>& panels() {
  static auto* map = new std::map<const PainterSceneObject*, TextureProjectPanel>();
  return *map;
}

using PanelMap = std::map<const PainterSceneObject*, TextureProjectPanel>;

// Returns the entry after the erased one, so a loop over the map can go on from it. The entry's
// key is used to close the flip options, hence that call comes before the erase.
PanelMap::iterator dropPanelState(PanelMap::iterator p_entry) {
  // Closed while the rows it serves still stand: closing commits to the row's texture box.
  closeFlipOptions(*p_entry->first);
  if (p_entry->second.inputMaps && p_entry->second.inputMaps->getContent())
    p_entry->second.inputMaps->getContent()->clear();
  return panels().erase(p_entry);
}

// The open state lives outside the drawer, in the flag for p_flag, so a drawer rebuilt with the
// panel comes back as the user left it.
SmartReference<Drawer> makeDrawer(const char* p_title, int p_flag) {
  SmartReference<Drawer> drawer(new Drawer(p_title));
  drawer->open = textureProjectDrawerOpen(p_flag);
  drawer->onToggle = [p_flag]() { textureProjectDrawerOpen(p_flag) = !textureProjectDrawerOpen(p_flag); };
  return drawer;
}

void addDrawer(AutoWindow& r_panel, const SmartReference<Drawer>& p_drawer) {
  r_panel.add(SmartReference<Control>(p_drawer.get()));
  r_panel.add(nullptr);
}

// The value of an item is the divisor itself, not its position: "1:4" carries 4, which is what
// setViewportResolution and setPreviewResolution accept.
SmartReference<ListBox> resolutionList(const char* p_label, const char* p_key) {
  SmartReference<ListBox> list(new ListBox(p_label));
  const struct {
    const char* label;
    uint64_t value;
  } items[] = {{"1:1 (Full)", 1}, {"1:2", 2}, {"1:4", 4}, {"1:8", 8}};
  for (const auto& item : items) list->addValueItem(item.label, item.value);
  list->setTooltip(p_key, false);
  return list;
}


void placeProjectSettings(PainterSceneObject& r_object, AutoWindow& r_panel, TextureProjectPanel& r_state) {
  // The callbacks below capture this reference rather than the object, and ask it again on each
  // run. A null answer means the object is gone and the callback does nothing.
  const PanelObjectRef held(&r_object);
  SmartReference<Drawer> drawer = makeDrawer("Project Settings", DRAWER_PROJECT_SETTINGS);
  drawer->setUndoLabel("Modify Project Settings");
  SmartReference<PSODropper> content(new PSODropper(&r_object));
  // Refers to the program-wide copy. The sliders and lists bound to its fields below keep pointers
  // into it, which stay valid because the copy is a static that outlasts the panel.
  ProjectMapOptions& options = mapOptionsEditCopy();

  content->addStretchSpace();
  SmartReference<SmartText> resolution(new SmartText());
  // Polled on each animation tick, so the label shows a new size after a resize without the panel
  // being rebuilt.
  resolution->setSource([held]() -> std::string {
    PainterSceneObject* o = held.get();
    if (!o) return std::string();
    LayerProject* project = o->project();
    if (!project) return std::string();
    char text[96];
    std::snprintf(text, sizeof(text), "Project Resolution: %i x %i    ", int(project->mapOptions.projectWidth),
                  int(project->mapOptions.projectHeight));
    return text;
  });
  content->add(SmartReference<Control>(resolution.get()));
  SmartReference<Button> resize(new Button("Resize..."));
  resize->setTooltip("textureproject_resize", false);
  resize->clickCallback = [held](Button*) {
    PainterSceneObject* o = held.get();
    if (!o) return;
    LayerProject* project = o->project();
    if (!project) return;
    ProjectResizeDialog* dialog = openProjectResizeDialog(project);
    if (!dialog) return;
    // The size is read from the dialog when the callback runs, not when the dialog opens, so it is
    // the one the user settled on. The object is looked up again because it may have gone while
    // the dialog was open.
    dialog->resizeCallback = Function<void()>([held, dialog]() {
      PainterSceneObject* o = held.get();
      if (!o) return;
      resizeProject(*o, int32_t(dialog->newWidth), int32_t(dialog->newHeight));
    });
  };
  content->add(SmartReference<Control>(resize.get()));
  content->add(nullptr);

  content->addStretchSpace();
  r_state.viewportResolution = resolutionList("Viewport Resolution:", "textureproject_viewport_resolution");
  ListBox* viewport = r_state.viewportResolution.get();
  // The list is captured as a plain pointer: it owns this callback, and a counted reference to
  // itself would keep it alive for good.
  viewport->onChange = [held, viewport](Control*) {
    PainterSceneObject* o = held.get();
    if (!o) return;
    setDefaultActionNameIfNone("Set Viewport Resolution");
    uint64_t value = 0;
    if (viewport->selectedValue(&value)) setViewportResolution(*o, int32_t(value));
  };
  content->add(SmartReference<Control>(viewport));
  content->add(nullptr);

  content->addStretchSpace();
  r_state.previewResolution = resolutionList("Preview Resolution:", "textureproject_preview_resolution");
  ListBox* preview = r_state.previewResolution.get();
  preview->onChange = [held, preview](Control*) {
    PainterSceneObject* o = held.get();
    if (!o) return;
    setDefaultActionNameIfNone("Set Preview Resolution");
    uint64_t value = 0;
    if (preview->selectedValue(&value)) setPreviewResolution(*o, int32_t(value));
  };
  content->add(SmartReference<Control>(preview));
  content->add(nullptr);

  content->addStretchSpace();
  r_state.viewportQuality = SmartReference<ListBox>(new ListBox("Viewport Quality:"));
  ListBox* quality = r_state.viewportQuality.get();
  // The order of the labels is a contract: setViewportQuality takes index 0 as "Fast", and
  // refreshProjectSettingsGUI selects 0 and 1 by the compositor in use.
  quality->addLabel("Fast");
  quality->addLabel("Full");
  quality->setTooltip("textureproject_viewport_quality", false);
  quality->onChange = [held, quality](Control*) {
    PainterSceneObject* o = held.get();
    if (!o) return;
    setDefaultActionNameIfNone("Set Viewport Quality");
    setViewportQuality(*o, quality->selectedIndex());
  };
  content->add(SmartReference<Control>(quality));
  content->add(nullptr);

  r_state.padding = SmartReference<Slider>(new Slider("UV Padding"));
  Slider* padding = r_state.padding.get();
  // The range depends on the map size, which placeTextureProjectPanel copied from the project just
  // before. A later resize sets it again in applyMapOptions.
  padding->setRange(0.0f, float(paddingRangeFor(options.projectWidth, options.projectHeight)));
  padding->bindInt(&options.paddingSize);
  padding->setTooltip("textureproject_uv_padding", false);
  padding->setStretch(true, false);
  padding->onChange = [held](Control*) {
    if (PainterSceneObject* o = held.get()) setPaddingSize(*o, mapOptionsEditCopy().paddingSize);
  };
  r_state.paddingBox = SmartReference<TextBox>(new TextBox());
  // Box and slider are bound to the same integer and share one callback, which reads the edit
  // copy. It does not matter which of the two was changed.
  r_state.paddingBox->bindInt(&options.paddingSize);
  r_state.paddingBox->setTooltip("textureproject_uv_padding", false);
  r_state.paddingBox->onChange = padding->onChange;
  content->add(SmartReference<Control>(padding));
  content->add(SmartReference<Control>(r_state.paddingBox.get()));
  content->add(nullptr);

  r_state.tangentOrientation = SmartReference<ListBox>(new ListBox("Tangent Orientation"));
  ListBox* tangent = r_state.tangentOrientation.get();
  tangent->addValueItem("Right-Handed", 0);
  tangent->addValueItem("Left-Handed", 1);
  tangent->setTooltip("textureproject_tangentorientation", false);
  if (r_object.project()) tangent->bindInt(&options.tangentHandedness);
  tangent->onChange = [held](Control*) {
    if (PainterSceneObject* o = held.get()) setTangentOrientation(*o, mapOptionsEditCopy().tangentHandedness);
  };
  content->add(SmartReference<Control>(tangent));
  content->add(nullptr);

  content->layout();
  drawer->setContent(SmartReference<AutoWindow>(content.get()));
  addDrawer(r_panel, drawer);
}

// Serves both ways a panel ends. The controls go first in either case; a destroyed object is then
// forgotten and nothing else is touched, while a deselected one also gives up the current project
// and the Map Settings window.
void releasePanel(PainterSceneObject& r_object, bool p_deselected) {
  clearTextureProjectPanels(r_object);
  if (!p_deselected) {
    forgetPanelObject(r_object);  // the object is being destroyed
    return;
  }
  setCurrentProject(nullptr);
  UIFrame::hideWindow("paintmapoptions");
  // The window outlives the selection, so its callback is emptied; it would otherwise still apply
  // edits to the object just deselected.
  mapSettingsWindow()->applyCallback = Function<void()>();
}

// Empties the window holding the object's panel and places the panel there again; false when the
// panel sits in no window.
bool replacePanel(PainterSceneObject& r_object) {
  // The window is found through the parent of the "Linked Materials" drawer, so this works from
  // the time that drawer has been added to a window.
  TextureProjectPanel* state = textureProjectPanel(r_object);
  Control* holder = state && state->linkedMaterials ? state->linkedMaterials->parentControl() : nullptr;
  // Held by reference for the whole rebuild, because clearing it and placing the panel again
  // replaces the controls that led here.
  SmartReference<AutoWindow> window(dynamic_cast<AutoWindow*>(holder));
  if (!window) return false;
  window->clear();
  r_object.placeGUIDrawer(*window);
  window->layout();
  if (Control* outer = window->parentControl()) outer->requestLayout();
  return true;
}

// A request for the whole panel rebuilds it in its window. When no window holds it, the request
// shrinks to the linked materials, and the other values of p_part refresh a single drawer.
void refreshPart(PainterSceneObject& r_object, int p_part) {
  if (!textureProjectPanel(r_object)) return;
  if (p_part == PAINTER_PANEL_ALL && replacePanel(r_object)) return;
  if (p_part == PAINTER_PANEL_ALL) p_part = PAINTER_PANEL_LINKED_MATERIALS;
  if (p_part == PAINTER_PANEL_SETTINGS) refreshProjectSettingsGUI(r_object);
  if (p_part == PAINTER_PANEL_LINKED_MATERIALS) refreshLinkedMaterialGUI(r_object);
  if (p_part == PAINTER_PANEL_INPUT_MAPS) refreshInputMapGUI(r_object);
}

}  // namespace

// One copy for the program, shared by the panel's controls and by the functions that apply them.
// The starting values matter until a panel is placed for an object with a project, which
// overwrites them.
ProjectMapOptions& mapOptionsEditCopy() {
  static ProjectMapOptions options = []() {
    ProjectMapOptions o;
    for (int32_t& format : o.formats) format = 0;
    o.projectWidth = o.projectHeight = 4096;
    o.previewUndersample = o.viewportUndersample = o.paddingSize = 0;
    o.useBumpAsDetailNormals = o.useHeightAsParallax = o.useThicknessAsScatter = false;
    o.bumpDetailWeight = o.metalnessThresholdCenter = o.metalnessThresholdRange = 0.0f;
    o.reflectionWorkflow = 0;
    o.tangentHandedness = 0;
    return o;
  }();
  return options;
}

// Takes the channel formats and the bump, metalness, parallax and scatter settings. The size, the
// two undersample divisors, padding and tangent orientation in the edit copy keep the values they
// have.
void takeProjectMapSettings(const LayerProject& p_project) {
  ProjectMapOptions& edit = mapOptionsEditCopy();
  const ProjectMapOptions& now = p_project.mapOptions;
  for (int c = 0; c < kProjectChannels; ++c) edit.formats[c] = now.formats[c];
  edit.useBumpAsDetailNormals = now.useBumpAsDetailNormals;
  edit.bumpDetailWeight = now.bumpDetailWeight;
  edit.metalnessThresholdCenter = now.metalnessThresholdCenter;
  edit.metalnessThresholdRange = now.metalnessThresholdRange;
  edit.useHeightAsParallax = now.useHeightAsParallax;
  edit.useThicknessAsScatter = now.useThicknessAsScatter;
}

ProjectExportSettings& exportSettingsEditCopy() {
  static ProjectExportSettings settings;
  return settings;
}

// Returns a reference so that callers can toggle the flag in place. An index out of range gets a
// spare flag that belongs to no drawer, so writing to it is harmless to the others. The list opens
// six drawers; a seventh would start closed unless it is added here.
bool& textureProjectDrawerOpen(int p_drawer) {
  static bool flags[DRAWER_COUNT] = {true, true, true, true, true, true};
  static bool none = true;
  return p_drawer >= 0 && p_drawer < DRAWER_COUNT ? flags[p_drawer] : none;
}

// The pointer stays good while other objects' entries come and go, since a map does not move its
// elements. It ends with this object's own entry, so look it up again after anything that may drop
// the panel.
TextureProjectPanel* textureProjectPanel(const PainterSceneObject& p_object) {
  auto it = panels().find(&p_object);
  return it == panels().end() ? nullptr : &it->second;
}

void installTextureProjectPanel() {
  // The builder is registered for the tag "PNTO"; an object with that tag but of another class is
  // passed over without a panel.
  registerObjectPanelBuilder(fourCC("PNTO"), [](SceneObject& r_object, AutoWindow& r_panel) {
    if (auto* painter = dynamic_cast<PainterSceneObject*>(&r_object)) placeTextureProjectPanel(*painter, r_panel);
  });
  painterPanelHooks().release = releasePanel;
  painterPanelHooks().refresh = refreshPart;
}

// A sixty-fourth of the longer side, and at least 4: 4096 x 1024 gives 64, 2048 x 2048 gives 32,
// and 128 x 128 would give 2 and is raised to 4. Negative sizes count as 0.
int paddingRangeFor(int32_t p_width, int32_t p_height) {
  const uint32_t side = std::max(uint32_t(std::max(p_width, 0)), uint32_t(std::max(p_height, 0)));
  return int(std::max(4u, side >> 6));
}

// Fills the edit copies before any control is made, because the controls bind to them and take
// their ranges from them. An object without a project still gets its panel, but the copies then
// keep what they held before.
void placeTextureProjectPanel(PainterSceneObject& r_object, AutoWindow& r_panel) {
  LayerProject* project = r_object.project();
  setCurrentProject(project);
  if (project) {
    mapOptionsEditCopy().copy(project->mapOptions);
    ProjectExportSettings& exports = exportSettingsEditCopy();
    exports.preset = project->exportPreset;
    exports.outputPath = project->exportPath;
    exports.outputPathBaseName = project->exportBaseName;
  }
  // The edit copies are program-wide, so only the panel placed last edits them: an earlier
  // object's panel state goes (its refreshes would write its values into the copies).
  for (auto it = panels().begin(); it != panels().end();)
    it = it->first == &r_object ? std::next(it) : dropPanelState(it);
  // A Map Settings window left open for this object follows it when an undo or redo reads the
  // object again: the window would keep the undone format and its apply callback the object that
  // is gone, so its edits did nothing until it was opened again.
  if (project && r_object.uid == mapSettingsObjectId() && UIFrame::isWindowVisible("paintmapoptions")) {
    const int channel = mapSettingsWindow()->channel;
    if (channel >= 0 && channel < kProjectChannels) {
      // Shown afresh, so that its frame fits the rebuilt rows.
      UIFrame::hideWindow("paintmapoptions");
      openMapSettings(r_object, channel);
    }
  }
  TextureProjectPanel& state = panels()[&r_object];
  // Starting from a blank state lets go of the controls of an earlier placement, so later
  // refreshes cannot reach rows that are no longer shown.
  state = TextureProjectPanel();
  // The baseline for applyExportSettings: it tells the user's edits from changes made to the
  // project elsewhere. Without a project the copy does not describe this object, so exportsTaken
  // stays false and no comparison is made.
  state.exportsShown = exportSettingsEditCopy();
  state.exportsTaken = project != nullptr;
  placeProjectSettings(r_object, r_panel, state);

  state.linkedMaterials = makeDrawer("Linked Materials", DRAWER_LINKED_MATERIALS);
  // The drawer is stored in the state before its refresh is called, as the refresh functions are
  // handed the object and not the drawer. The same order holds for the drawers below.
  refreshLinkedMaterialGUI(r_object);
  addDrawer(r_panel, state.linkedMaterials);
  state.inputMaps = makeDrawer("Input Maps", DRAWER_INPUT_MAPS);
  refreshInputMapGUI(r_object);
  addDrawer(r_panel, state.inputMaps);
  state.projectMaps = makeDrawer("Project Maps", DRAWER_PROJECT_MAPS);
  refreshProjectMapGUI(r_object);
  addDrawer(r_panel, state.projectMaps);
  placeExportSettingsDrawer(r_object, r_panel);
  state.outputMaps = makeDrawer("Output Maps", DRAWER_OUTPUT_MAPS);
  refreshOutputMapGUI(r_object);
  addDrawer(r_panel, state.outputMaps);
  // Comes last: the lists of the settings drawer are created without a selection, and this gives
  // them the project's values and their enabled state.
  refreshProjectSettingsGUI(r_object);
}

void clearTextureProjectPanels(PainterSceneObject& r_object) {
  auto it = panels().find(&r_object);
  if (it != panels().end()) dropPanelState(it);
}

void refreshProjectSettingsGUI(PainterSceneObject& r_object) {
  TextureProjectPanel* state = textureProjectPanel(r_object);
  if (!state) return;
  // While the user is in one of these four controls the whole refresh is skipped, so a value being
  // edited is not overwritten under the cursor. The edit copy is left alone as well.
  SmartReference<Control> focusRef = getKeyboardFocus();
  Control* focus = focusRef.get();
  if (focus && (focus == state->viewportQuality.get() || focus == state->previewResolution.get() ||
                focus == state->viewportResolution.get() || focus == state->padding.get()))
    return;
  LayerProject* project = r_object.project();
  if (!project) {
    if (state->previewResolution) state->previewResolution->setEnabled(false);
    if (state->viewportResolution) state->viewportResolution->setEnabled(false);
    return;
  }
  ProjectMapOptions& options = mapOptionsEditCopy();
  // Takes just the three values this drawer refreshes. The rest of the edit copy is left as it is,
  // since other controls may hold edits there.
  options.previewUndersample = project->mapOptions.previewUndersample;
  options.viewportUndersample = project->mapOptions.viewportUndersample;
  options.paddingSize = project->mapOptions.paddingSize;
  if (state->previewResolution) {
    state->previewResolution->selectValue(uint64_t(options.previewUndersample), false);
    // The preview divisor can be chosen while the project has a live compositor; the viewport
    // divisor needs only the project.
    state->previewResolution->setEnabled(bool(project->liveCompositor));
  }
  if (state->viewportResolution) {
    state->viewportResolution->selectValue(uint64_t(options.viewportUndersample), false);
    state->viewportResolution->setEnabled(true);
  }
  if (state->viewportQuality && project->liveCompositor) {
    // Any other compositor tag leaves the list's selection as it was.
    const uint32_t tag = project->liveCompositor->typeTag();
    if (tag == fourCC("QUAN")) state->viewportQuality->selectIndex(0, false);
    if (tag == fourCC("FULL")) state->viewportQuality->selectIndex(1, false);
  }
}

namespace {

bool sameOutputMap(const OutputMapDef& p_a, const OutputMapDef& p_b) {
  return p_a.suffix == p_b.suffix && p_a.format == p_b.format && p_a.sRGB == p_b.sRGB && p_a.bitrate16 == p_b.bitrate16 &&
         p_a.type == p_b.type && std::equal(p_a.channels, p_a.channels + 4, p_b.channels);
}

// The sizes are compared first because std::equal is given just the start of the second list and
// would read past its end if that list were shorter.
bool sameOutputMaps(const std::vector<OutputMapDef>& p_a, const std::vector<OutputMapDef>& p_b) {
  return p_a.size() == p_b.size() && std::equal(p_a.begin(), p_a.end(), p_b.begin(), sameOutputMap);
}

// Gathers the project's three export fields into the type of the edit copy, so that the two can be
// compared and merged.
ProjectExportSettings projectExports(const LayerProject& p_project) {
  ProjectExportSettings exports;
  exports.preset = p_project.exportPreset;
  exports.outputPath = p_project.exportPath;
  exports.outputPathBaseName = p_project.exportBaseName;
  return exports;
}

// Compares the preset's name too, so a preset swapped for one with equal maps still counts as a
// change. laidOver does not merge the name and keeps the project's.
bool sameExports(const ProjectExportSettings& p_a, const ProjectExportSettings& p_b) {
  return p_a.outputPath == p_b.outputPath && p_a.outputPathBaseName == p_b.outputPathBaseName &&
         p_a.preset.name == p_b.preset.name && p_a.preset.outputWidth == p_b.preset.outputWidth &&
         p_a.preset.outputHeight == p_b.preset.outputHeight && sameOutputMaps(p_a.preset.maps, p_b.preset.maps);
}

// What the project holds now, with the panel's edit (edited against p_shown) laid over it field
// by field. A map list whose length changed on both sides stays as the project holds it.
ProjectExportSettings laidOver(const ProjectExportSettings& p_shown, const ProjectExportSettings& p_edited,
                               ProjectExportSettings p_now) {
  // A field counts as edited when it differs from what was shown. Shown width 2048, edited 4096,
  // project now 1024: the result is 4096. Had the user left it at 2048, the project's 1024 would
  // stand.
  if (p_edited.outputPath != p_shown.outputPath) p_now.outputPath = p_edited.outputPath;
  if (p_edited.outputPathBaseName != p_shown.outputPathBaseName) p_now.outputPathBaseName = p_edited.outputPathBaseName;
  if (p_edited.preset.outputWidth != p_shown.preset.outputWidth) p_now.preset.outputWidth = p_edited.preset.outputWidth;
  if (p_edited.preset.outputHeight != p_shown.preset.outputHeight)
    p_now.preset.outputHeight = p_edited.preset.outputHeight;
  const std::vector<OutputMapDef>& shown = p_shown.preset.maps;
  const std::vector<OutputMapDef>& edited = p_edited.preset.maps;
  std::vector<OutputMapDef>& now = p_now.preset.maps;
  if (edited.size() != shown.size()) {
    // The panel added or removed maps. Its list is taken whole if the project's list is still the
    // one shown; otherwise the positions no longer match and the project's list stays.
    if (sameOutputMaps(now, shown)) now = edited;
    return p_now;
  }
  // Map i of the panel is the project's map i while the lists have one length or the project's
  // map there is still the one shown (maps appended after it); otherwise the edit is dropped.
  for (size_t i = 0; i < now.size() && i < shown.size(); ++i) {
    const OutputMapDef &e = edited[i], &s = shown[i];
    OutputMapDef& m = now[i];
    if (now.size() != shown.size() && !sameOutputMap(m, s)) continue;
    if (e.suffix != s.suffix) m.suffix = e.suffix;
    if (e.format != s.format) m.format = e.format;
    if (e.sRGB != s.sRGB) m.sRGB = e.sRGB;
    if (e.bitrate16 != s.bitrate16) m.bitrate16 = e.bitrate16;
    if (e.type != s.type) m.type = e.type;
    // Merged one by one, so a panel edit to one channel source and an outside change to another in
    // the same map are both kept.
    for (int k = 0; k < 4; ++k)
      if (e.channels[k] != s.channels[k]) m.channels[k] = e.channels[k];
  }
  return p_now;
}

}  // namespace

// True means that the project had changed outside the panel and the edit was merged into it. False
// covers a plain apply as well as an object without a project, so it is no sign of failure.
bool applyExportSettings(PainterSceneObject& r_object) {
  ProjectExportSettings& exports = exportSettingsEditCopy();
  TextureProjectPanel* state = textureProjectPanel(r_object);
  // Changed outside the panel since it last took or gave the settings: the edit goes onto what
  // the project holds now, instead of the panel's copy putting back what it showed.
  bool followed = false;
  if (state && state->exportsTaken && r_object.project()) {
    const ProjectExportSettings now = projectExports(*r_object.project());
    // exportsShown still holds the settings as last exchanged with the project. A difference from
    // the project's present ones therefore comes from outside the panel, not from the user's edit.
    if (!sameExports(now, state->exportsShown)) {
      exports = laidOver(state->exportsShown, exports, now);
      followed = true;
    }
  }
  // Paths are kept with a closing slash, "out/maps" becoming "out/maps/", while an empty path
  // stays empty and does not turn into the root folder.
  if (!exports.outputPath.empty() && exports.outputPath.back() != '/') exports.outputPath += '/';
  // Sizes below 8 are raised to 8, including 0 and negative ones; 9 and above pass to the upper
  // limit below.
  if (exports.preset.outputWidth < 9) exports.preset.outputWidth = 8;
  if (exports.preset.outputHeight < 9) exports.preset.outputHeight = 8;
  // A size typed past the largest map the export makes is held to it (the box then shows it),
  // instead of being kept and each map's export failing with nothing written.
  exports.preset.outputWidth = std::min(exports.preset.outputWidth, LayerProject::kLargestExportSize);
  exports.preset.outputHeight = std::min(exports.preset.outputHeight, LayerProject::kLargestExportSize);
  LayerProject* project = r_object.project();
  // The edit copy has been tidied by now even if there is no project to receive it.
  if (!project) return false;
  project->exportPreset = exports.preset;
  project->exportPath = exports.outputPath;
  project->exportBaseName = exports.outputPathBaseName;
  if (state) {
    // The values just stored become the new baseline. Without this the next call would take the
    // panel's own edit for an outside change.
    state->exportsShown = exports;
    state->exportsTaken = true;
  }
  // After a merge the map list may differ from the cards on screen, so they are built again from
  // the merged copy.
  if (followed) refreshOutputMapGUI(r_object);
  return followed;
}

// Takes the width and height from the edit copy and nothing else from it, so callers put the new
// size there first, as resizeProject does.
void applyMapOptions(PainterSceneObject& r_object) {
  LayerProject* project = r_object.project();
  if (!project) return;
  // The project's own options with the panel's size: a plugin may have changed the others since
  // the panel was placed, and the edit copy would put back what the panel showed then.
  ProjectMapOptions options;
  options.copy(project->mapOptions);
  options.projectWidth = mapOptionsEditCopy().projectWidth;
  options.projectHeight = mapOptionsEditCopy().projectHeight;
  project->setMapOptions(options);
  // Read back from the project rather than from the local options, so the panel shows what
  // setMapOptions left there.
  mapOptionsEditCopy().copy(project->mapOptions);
  ProjectExportSettings& exports = exportSettingsEditCopy();
  exports.preset = project->exportPreset;
  exports.outputPath = project->exportPath;
  exports.outputPathBaseName = project->exportBaseName;
  // The slider's reach follows the new size: going from 2048 to 4096 raises it from 32 to 64.
  if (TextureProjectPanel* state = textureProjectPanel(r_object))
    if (state->padding)
      state->padding->setRange(0.0f, float(paddingRangeFor(project->mapOptions.projectWidth, project->mapOptions.projectHeight)));
  // The export copy now equals the project's settings, so a merge in here gives those same
  // settings back. What the call adds is the size limits, the closing slash and a fresh baseline.
  applyExportSettings(r_object);
  // The cards show the list just taken from the project (a plugin may have added maps).
  refreshOutputMapGUI(r_object);
}

void resizeProject(PainterSceneObject& r_object, int32_t p_width, int32_t p_height) {
  LayerProject* project = r_object.project();
  if (!project) return;
  setDefaultActionNameIfNone("Adjust Texture Project Resolution");
  // The resize dialog outlives a change of selection, and the edit copies belong to the panel
  // placed last: when that is another object's, this project resizes from its own options and
  // the other panel keeps its copies.
  const bool ownPanel = textureProjectPanel(r_object) != nullptr;
  ProjectMapOptions keptOptions;
  keptOptions.copy(mapOptionsEditCopy());
  const ProjectExportSettings keptExports = exportSettingsEditCopy();
  if (!ownPanel) {
    mapOptionsEditCopy().copy(project->mapOptions);
    ProjectExportSettings& exports = exportSettingsEditCopy();
    exports.preset = project->exportPreset;
    exports.outputPath = project->exportPath;
    exports.outputPathBaseName = project->exportBaseName;
  }
  // applyMapOptions reads the size from the edit copy, so it passes through there even when the
  // copy is borrowed from another object's panel.
  mapOptionsEditCopy().projectWidth = p_width;
  mapOptionsEditCopy().projectHeight = p_height;
  applyMapOptions(r_object);
  if (!ownPanel) {
    // Put back after the resize, since applyMapOptions has filled both copies from this project.
    // The other panel's controls are bound to them and would otherwise show and apply this
    // project's values.
    mapOptionsEditCopy().copy(keptOptions);
    exportSettingsEditCopy() = keptExports;
  }
  refreshProjectSettingsGUI(r_object);
}

void setViewportResolution(PainterSceneObject& r_object, int32_t p_divisor) {
  LayerProject* project = r_object.project();
  if (!project) return;
  if (p_divisor != 1 && p_divisor != 2 && p_divisor != 4 && p_divisor != 8) {
    // 0 is taken as 1, full size; other values outside 1, 2, 4 and 8, such as 3, are ignored and
    // leave the project unchanged.
    if (p_divisor != 0) return;
    p_divisor = 1;
  }
  // Written straight into the project's options instead of through setMapOptions, so the channel
  // buffers are rebuilt and the update is requested here.
  project->mapOptions.viewportUndersample = p_divisor;
  project->rebuildChannelBuffers();
  project->requestUpdate(48, "Viewport resolution changed");
  refreshProjectSettingsGUI(r_object);
}

void setPreviewResolution(PainterSceneObject& r_object, int32_t p_divisor) {
  LayerProject* project = r_object.project();
  // Unlike the viewport's divisor, 0 is refused here and does not mean full size.
  if (!project || (p_divisor != 1 && p_divisor != 2 && p_divisor != 4 && p_divisor != 8)) return;
  // Starts from the project's own options, so the change reaches the divisor alone and edits
  // waiting in the edit copy are not applied along with it.
  ProjectMapOptions options;
  options.copy(project->mapOptions);
  options.previewUndersample = p_divisor;
  project->setMapOptions(options);
  refreshProjectSettingsGUI(r_object);
}

void setViewportQuality(PainterSceneObject& r_object, int p_index) {
  LayerProject* project = r_object.project();
  if (!project) return;
  // "Fast" composites through the quantum compositor, "Full" through the standard one; a choice
  // that changes nothing queues no update.
  project->setCompositorType(p_index == 0 ? "Fast" : "Full");
  refreshProjectSettingsGUI(r_object);
}

void setPaddingSize(PainterSceneObject& r_object, int32_t p_padding) {
  LayerProject* project = r_object.project();
  if (!project) return;
  // Read before the new value is stored, because applyLinkedMeshSettings is given the old padding
  // to go with it. A negative padding is stored as 0.
  const int32_t old = project->mapOptions.paddingSize;
  project->mapOptions.paddingSize = std::max(p_padding, 0);
  // Every G-buffer (the reduced ones at half, a quarter and an eighth) takes the new padding.
  project->applyLinkedMeshSettings(old, project->mapOptions.previewUndersample);
  project->requestUpdate(48, "UV Padding Changed");
}

void setTangentOrientation(PainterSceneObject& r_object, int32_t p_orientation) {
  LayerProject* project = r_object.project();
  if (!project) return;
  // Only the orientation changes: the rest stays as the project holds it now (see applyMapOptions).
  ProjectMapOptions options;
  options.copy(project->mapOptions);
  // Held to the two values the list offers: 1 stays 1, anything else becomes 0, right-handed.
  options.tangentHandedness = p_orientation == 1 ? 1 : 0;
  project->setMapOptions(options);
  // The list is bound to the edit copy, so the copy is brought in line with the project; this also
  // replaces its other map options with the project's.
  mapOptionsEditCopy().copy(project->mapOptions);
  project->requestUpdate(4, "Project tangent orientation changed");
  refreshProjectSettingsGUI(r_object);
}

}  // namespace orvo
