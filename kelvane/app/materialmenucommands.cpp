// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "app/materialmenucommands.h"

#include "editor/materialpalette.h"
#include "editor/materialwindow.h"
#include "gui/windowregistry.h"
#include "material/materialresource.h"

namespace orvo {

// Looks the window up on every call, so no pointer is kept that could outlive it. The cast gives
// null both when nothing is registered under this name and when that window has another type; the
// commands below then do nothing.
MaterialWindow* materialWindow() { return dynamic_cast<MaterialWindow*>(WindowRegistry::findWindow("material")); }

// The argument is ignored. Without the window the answer is false, tested first so that the
// palette is reached only through a window that exists.
bool materialSelected(int) {
  MaterialWindow* window = materialWindow();
  return window && window->getPalette()->getSelectedMaterial();
}

void newMaterialCommand() {
  if (MaterialWindow* window = materialWindow()) window->newMaterial();
}

void duplicateSelectedMaterialCommand() {
  if (MaterialWindow* window = materialWindow()) window->duplicateMaterial();
}

void clearUnusedMaterialsCommand() {
  if (MaterialWindow* window = materialWindow()) window->deleteUnusedMaterials();
}

void applyMaterialToSelectionCommand() {
  if (MaterialWindow* window = materialWindow()) window->applyToSelection();
}

void setTemplateMaterialCommand() {
  if (MaterialWindow* window = materialWindow()) window->setTemplateMaterial();
}

void clearTemplateMaterialCommand() {
  if (MaterialWindow* window = materialWindow()) window->clearTemplateMaterial();
}

void importMaterialsCommand() {
  if (MaterialWindow* window = materialWindow()) window->importMaterials();
}

void exportMaterialCommand() {
  if (MaterialWindow* window = materialWindow()) window->exportMaterial();
}

}  // namespace orvo
