// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The scene viewport's view-mode menu and stepping: the five shaded qualities, the render passes
// in four submenus and, with a selected texture project, the project's maps shown on its meshes.
// The menu is rebuilt each time the list opens and marks the current entry; the list's label is
// the current mode's name, or the shown map's. Drawing the map is the frame's (animateSelf fills
// the channel preview guide, drawSelf renders the meshes under it).
//
//   channel   24 no map; -1 the project's current map; 0..23 a map type
//   previousChannel   the map to bring back when a project is selected again
#include <algorithm>
#include <string>

#include "gui/listbox.h"
#include "gui/menu.h"
#include "layers/layerproject.h"
#include "layers/layerprojectevents.h"
#include "layers/layertreeops.h"
#include "layers/projectchannels.h"
#include "scene/scene.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportscene.h"

namespace orvo {

const char* const ViewportScene::kViewModeNames[28] = {
    "Full Quality",      "Draft Quality",       "Gray",                "Untextured",         "Wireframe",
    "Alpha Mask",        "Depth",               "Incidence",           "Normals",            "Position",
    "Material ID",       "Object ID",           "Albedo",              "Emissive",           "Gloss",
    "Metalness",         "Reflectivity",        "Roughness",           "Transparency",       "Ambient Occlusion",
    "Lighting (Direct)", "Lighting (Indirect)", "Diffuse (Complete)",  "Diffuse (Direct)",   "Diffuse (Indirect)",
    "Specular (Complete)", "Specular (Direct)", "Specular (Indirect)"};

namespace {

// The project's maps in the order the menu lists them and the view-mode keys step them.
constexpr int32_t kMapOrder[kProjectChannels] = {2, 11, 5, 4, 3, 6, 1, 12, 7, 10, 8, 9,
                                                 13, 14, 15, 16, 17, 18, 19, 21, 22, 23, 20, 0};

// Mask is every project's; the other maps are the project's enabled channels.
bool projectHasMap(const LayerProject& p_project, int32_t p_channel) {
  return p_channel == 0 || (p_channel > 0 && p_channel < kProjectChannels && (p_project.channelMask & (1u << p_channel)));
}

int32_t mapPosition(int32_t p_channel) {
  for (int32_t i = 0; i < kProjectChannels; ++i)
    if (kMapOrder[i] == p_channel) return i;
  return -1;
}

int32_t kindPosition(int32_t p_mode) {
  for (int32_t i = 0; i < 28; ++i)
    if (ViewportScene::kViewModeOrder[i] == p_mode) return i;
  return 0;
}

}  // namespace

void clearMenuChecks(Menu& r_menu) {
  for (size_t i = 0; i < r_menu.itemCount(); ++i) {
    Menu::MenuItem* row = r_menu.item(static_cast<int>(i));
    if (r_menu.getSelectMode() == 1) row->checked = false;
    if (row->submenu) clearMenuChecks(*row->submenu);
  }
}

void ViewportScene::buildViewModeMenu() {
  SmartReference<Menu> menu = viewModeList->menu();
  if (!menu) return;
  menu->clear();
  menu->setSelectMode(0);
  auto entry = [this](Menu& r_menu, int32_t p_mode) {
    const int row = r_menu.addItem(kViewModeNames[p_mode], [this, p_mode](Control*) { setViewMode(p_mode); });
    if (Menu::MenuItem* item = r_menu.item(row)) item->checked = viewMode == p_mode && channel == 24;
  };
  for (int32_t mode = 0; mode <= 4; ++mode) entry(*menu, mode);
  Menu* passes = menu->addSubmenu("Render Passes");
  Menu* geometry = passes->addSubmenu("Geometry");
  for (int32_t mode = 5; mode <= 9; ++mode) entry(*geometry, mode);
  Menu* ids = passes->addSubmenu("IDs");
  for (int32_t mode = 10; mode <= 11; ++mode) entry(*ids, mode);
  Menu* lighting = passes->addSubmenu("Lighting");
  for (int32_t mode = 19; mode <= 27; ++mode) entry(*lighting, mode);
  Menu* values = passes->addSubmenu("Material Values");
  for (int32_t mode = 12; mode <= 18; ++mode) entry(*values, mode);

  LayerProject* project = currentProject();
  if (!project) return;
  Menu* maps = menu->addSubmenu("Texture Project");
  auto mapEntry = [this, maps](const char* p_label, int32_t p_channel) {
    const int row = maps->addItem(p_label, [this, p_channel](Control*) { setProjectMap(p_channel); });
    if (Menu::MenuItem* item = maps->item(row)) item->checked = channel == p_channel;
  };
  mapEntry("Current Map", -1);
  for (int32_t c : kMapOrder)
    if (projectHasMap(*project, c)) mapEntry(projectChannelName(c), c);
  maps->addSeparator();
  // Either choice keeps the shown map (the current map stays the current map).
  const int layer = maps->addItem("Selected Layer", [this](Control*) {
    previewComposite = false;
    setProjectMap(channel);
  });
  const int composite = maps->addItem("Composite", [this](Control*) {
    previewComposite = true;
    setProjectMap(channel);
  });
  if (Menu::MenuItem* item = maps->item(layer)) item->checked = !previewComposite;
  if (Menu::MenuItem* item = maps->item(composite)) item->checked = previewComposite;
}

std::string ViewportScene::viewModeLabel() const {
  if (currentProject() && channel != 24) return channelCaption(channel);
  return viewMode >= 0 && viewMode < 28 ? kViewModeNames[viewMode] : kViewModeNames[0];
}

void ViewportScene::refreshViewModeLabel() {
  const std::string label = viewModeLabel();
  if (currentProject() && channel != 24) channelName = label;
  viewModeList->clear();
  viewModeList->addLabel(label.c_str());
  viewModeList->selectIndex(0, false);
}

// ---- View kinds and project maps ----

void ViewportScene::setViewMode(int32_t p_mode) {
  viewMode = p_mode;
  channel = previousChannel = 24;
  refreshViewModeLabel();
  if (SmartReference<Menu> menu = viewModeList->menu()) clearMenuChecks(*menu);
  if (Scene* scene = viewportScene()) ++scene->generation;
}

void ViewportScene::setProjectMap(int32_t p_index) {
  LayerProject* project = currentProject();
  if (!project) return;
  if (p_index != 0 && !projectHasMap(*project, p_index)) p_index = -1;
  channel = previousChannel = p_index;
  channelName = channelCaption(p_index);
  refreshViewModeLabel();
  if (Scene* scene = viewportScene()) ++scene->generation;
}

void ViewportScene::handleProjectRequest(bool p_mapsChanged, bool p_selectionChanged) {
  LayerProject* project = currentProject();
  if (p_mapsChanged && project && channel >= 1 && channel < 24 && !projectHasMap(*project, channel)) {
    channel = -1;
    refreshViewModeLabel();
  }
  if (p_selectionChanged) {
    if (project) {
      channel = previousChannel;
    } else {
      if (channel != 24) previousChannel = channel;
      channel = 24;
    }
    refreshViewModeLabel();
    if (Scene* scene = viewportScene()) ++scene->generation;
  }
}

// Stepping: without a texture project the view kinds in their order; with one, kind 0 with the
// project's maps in menu order (only those the project has; Mask always), entered through the
// current map. Every step first switches to a view kind, which ends any map shown.
void ViewportScene::nextViewMode() {
  LayerProject* project = currentProject();
  if (!project) {
    setViewMode(kViewModeOrder[(kindPosition(viewMode) + 1) % 28]);
    return;
  }
  int32_t shown = 24;
  if (channel == 24) {
    shown = -1;
  } else {
    const int32_t from = channel == -1 ? 0 : mapPosition(channel) + 1;
    for (int32_t i = std::max(from, 0); i < kProjectChannels && shown == 24; ++i)
      if (projectHasMap(*project, kMapOrder[i])) shown = kMapOrder[i];
  }
  if (shown == 24) {
    setViewMode(viewMode);
    return;
  }
  setViewMode(0);
  setProjectMap(shown);
}

void ViewportScene::previousViewMode() {
  LayerProject* project = currentProject();
  const int32_t previousKind = kViewModeOrder[(kindPosition(viewMode) + 27) % 28];
  if (!project) {
    setViewMode(previousKind);
    return;
  }
  if (channel == 24) {
    int32_t last = 24;
    if (viewMode == 0)
      for (int32_t i = kProjectChannels - 1; i >= 0 && last == 24; --i)
        if (projectHasMap(*project, kMapOrder[i])) last = kMapOrder[i];
    if (last == 24) {
      setViewMode(previousKind);
      return;
    }
    setViewMode(0);
    setProjectMap(last);
    return;
  }
  if (channel == -1) {
    setViewMode(0);
    return;
  }
  int32_t shown = -1;
  for (int32_t i = mapPosition(channel) - 1; i >= 0 && shown == -1; --i)
    if (projectHasMap(*project, kMapOrder[i])) shown = kMapOrder[i];
  setViewMode(0);
  setProjectMap(shown);
}

void ViewportScene::resetViewMode() {
  if (channel != 24 || viewMode != 0) setViewMode(0);
}

}  // namespace orvo
