// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "python/pymaterialwindow.h"

#include "editor/materialpalette.h"
#include "editor/materialwindow.h"
#include "gui/windowregistry.h"

namespace orvo {

// Looks the window up by its key, casts it so that another class gives null, and tests for null
// before asking for the palette.
MaterialWindow* pythonMaterialWindow() {
  return dynamic_cast<MaterialWindow*>(WindowRegistry::findWindow("material"));
}

MaterialPalette* pythonMaterialPalette() {
  MaterialWindow* window = pythonMaterialWindow();
  return window ? window->getPalette() : nullptr;
}

}  // namespace orvo
