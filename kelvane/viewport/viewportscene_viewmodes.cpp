// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The scene viewport's view-mode menu: the five shaded qualities, then the render passes in
// four submenus. It is rebuilt each time the list opens and marks the current entry; the list's
// label is the current mode's name.
#include "gui/listbox.h"
#include "gui/menu.h"
#include "viewport/viewportscene.h"

namespace orvo {

const char* const ViewportScene::kViewModeNames[28] = {
    "Full Quality",      "Draft Quality",       "Gray",                "Untextured",         "Wireframe",
    "Alpha Mask",        "Depth",               "Incidence",           "Normals",            "Position",
    "Material ID",       "Object ID",           "Albedo",              "Emissive",           "Gloss",
    "Metalness",         "Reflectivity",        "Roughness",           "Transparency",       "Ambient Occlusion",
    "Lighting (Direct)", "Lighting (Indirect)", "Diffuse (Complete)",  "Diffuse (Direct)",   "Diffuse (Indirect)",
    "Specular (Complete)", "Specular (Direct)", "Specular (Indirect)"};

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
  // The texture project's maps are offered once texture projects exist.
}

const char* ViewportScene::viewModeLabel() const {
  return viewMode >= 0 && viewMode < 28 ? kViewModeNames[viewMode] : kViewModeNames[0];
}

void ViewportScene::refreshViewModeLabel() {
  viewModeList->clear();
  viewModeList->addLabel(viewModeLabel());
  viewModeList->selectIndex(0, false);
}

}  // namespace orvo
