// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "app/materialassignmentpalette.h"

#include <string>

#include "core/actionnames.h"
#include "core/path.h"
#include "editor/materialpalette.h"
#include "editor/materialpaletteselection.h"
#include "editor/materialwindow.h"
#include "gui/windowregistry.h"
#include "material/materialresource.h"
#include "viewport/materialassignment.h"

namespace orvo {

namespace {

bool applyThroughPalette(SceneObject* p_target, MaterialResource* p_material, const std::string& p_path) {
  auto* window = dynamic_cast<MaterialWindow*>(WindowRegistry::findWindow("material"));
  MaterialPalette* palette = window ? window->getPalette() : nullptr;
  if (!palette || !p_target) return false;
  if (p_material) {
    // A material drag carries the palette's swatch: the dragged material is the one applied,
    // also when the palette cannot show it as its selection.
    setPaletteSelectedMaterial(p_material);
    if (palette->getSelectedMaterial().get() != p_material) {
      setPendingActionNameIfNone("Apply Material");
      applyMaterialToObject(p_target, p_material);
      return true;
    }
  } else {
    const std::string name = pathStripExtension(pathFileName(p_path.c_str()).c_str());
    if (!palette->importMaterial(p_path.c_str(), name.c_str())) return false;
  }
  palette->applyMaterial(p_target);
  return true;
}

}  // namespace

void installMaterialAssignmentPalette(bool p_install) {
  materialAssignmentServices().applyWithPalette = p_install ? applyThroughPalette : nullptr;
}

}  // namespace orvo
