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
#include "resource/resource.h"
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
    // Named after the file; a name another material holds already gets the palette's numbered
    // form (Wood2, Wood3 ...): the import would otherwise hand back that material, or take its
    // place in the cache while sub-meshes still use it.
    const std::string base = pathStripExtension(pathFileName(p_path.c_str()).c_str());
    std::string name = base;
    for (uint32_t n = 2; findResource(name.c_str()); ++n) name = base + std::to_string(n);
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
