// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "app/materialmenucommands.h"

#include <string>
#include <vector>

#include "core/cursor.h"
#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/path.h"
#include "editor/materialpalettestandin.h"
#include "gui/shell.h"
#include "material/materialfile.h"
#include "material/materialimport.h"
#include "material/materialresource.h"

namespace orvo {

namespace {

constexpr int kWaitCursor = 9;

bool confirmed(const char* p_caption, const char* p_text) {
  return messageBox(MESSAGE_BOX_OK_CANCEL, p_text, p_caption) == 1;
}

}  // namespace

bool materialSelected(int) { return paletteSelectedMaterial() != nullptr; }

void setTemplateMaterialCommand() {
  MaterialResource* material = paletteSelectedMaterial();
  if (!material) {
    messageBox(MESSAGE_BOX_OK, "No material is selected. Select a material to be saved as the template.",
               "Template Material");
    return;
  }
  if (!confirmed("Template Material",
                 "Do you wish to save a copy of the currently selected material as the template for new materials?"))
    return;
  const std::string path = templateMaterialPath();
  if (path.empty()) {
    logError("cannot write material file to %s", "the per-user folder (none is known)");
    return;
  }
  createDirectories(pathFolder(path.c_str()).c_str());
  exportMaterialFile(*material, path.c_str());
  loadTemplateMaterial();
}

void clearTemplateMaterialCommand() {
  if (!confirmed("Clear Template Material",
                 "Do you wish to clear and reset the template material? This operation cannot be undone."))
    return;
  const std::string path = templateMaterialPath();
  if (!path.empty()) deleteFile(path.c_str());
  loadTemplateMaterial();
}

void importMaterialsCommand() {
  std::vector<std::string> paths;
  if (!showOpenFileDialog(materialFileTypes(), true, paths) || paths.empty()) return;
  CursorScope wait(kWaitCursor);
  for (const std::string& path : paths) {
    const std::vector<SmartReference<MaterialResource>> materials = importMaterialFile(path.c_str(), true);
    if (materials.empty()) {
      logError("cannot import materials from %s", path.c_str());
      continue;
    }
    logInfo("imported %zu material(s) from %s", materials.size(), path.c_str());
    setPaletteSelectedMaterial(materials.back().get());
  }
}

void exportMaterialCommand() {
  MaterialResource* material = paletteSelectedMaterial();
  if (!material) return;
  std::string path;
  const std::string name = material->name() ? sanitizeFileName(material->name()) : "material";
  if (!showSaveFileDialog(path, FileTypeSet(FILE_TYPE_QXMAT), name.c_str(), nullptr) || path.empty()) return;
  CursorScope wait(kWaitCursor);
  exportMaterialFile(*material, path.c_str());
}

}  // namespace orvo
