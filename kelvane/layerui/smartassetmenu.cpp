// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The Layers window's smart-material and smart-mask entries.
#include "layerui/smartassetmenu.h"

#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/knownfolders.h"
#include "core/log.h"
#include "core/path.h"
#include "gui/shell.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/smartasset.h"
#include "layerui/smartassetpreview.h"
#include "imagefile/imagefile.h"
#include "layerui/layerrowmenu.h"

namespace orvo {

namespace {

// Exports for the callers that need just success or failure. The list of written files and the
// error text are dropped here; the error has already been logged by exportSmartAssetFiles.
bool packSelectionInto(LayerProject& r_project, bool p_isMask, const std::string& p_folder, const std::string& p_name) {
  return exportSmartAssetFiles(&r_project, p_isMask, p_folder, p_name).ok;
}

// Function-local static, so the saver exists from its first use, even when that use comes before
// main. It starts as an empty function, which createSmartAsset tests as false. Installing an empty
// function brings that state back.
SmartAssetLibrarySaver& smartAssetLibrarySaver() {
  static SmartAssetLibrarySaver saver;
  return saver;
}

}  // namespace

void setSmartAssetLibrarySaver(SmartAssetLibrarySaver p_saver) { smartAssetLibrarySaver() = std::move(p_saver); }

// Runs in a fixed order: check the destination, build the preview, render the thumbnails, pack,
// then write the images. A null project counts as one where no layer qualifies and ends in the
// same error.
SmartPackResult exportSmartAssetFiles(LayerProject* p_project, bool p_isMask, const std::string& p_folder,
                                      const std::string& p_name) {
  SmartPackResult result;
  const bool qualifies =
      p_project && !(p_isMask ? collectSmartMaskLayers(*p_project) : collectSmartMaterialLayers(*p_project)).empty();
  // A destination that cannot take the package fails before the preview scene is built and
  // rendered (seconds of work).
  if (qualifies && !smartPackageWritable(p_isMask, p_folder, p_name, result.error)) {
    logError("smart material not written: %s", result.error.c_str());
    return result;
  }
  // A default preview is not valid, so a selection that does not qualify and a scene that could
  // not be made both leave through the test below.
  SmartAssetPreview preview;
  if (qualifies) preview = buildSmartAssetPreview(*p_project, p_isMask);
  if (!preview.valid || !preview.root || !preview.project()) {
    result.error = "no selected layer qualifies";
    logError("smart material not written: %s", result.error.c_str());
    return result;
  }
  // The thumbnails are rendered before packing moves the textures' names into the package.
  const SmartThumbnails thumbnails = renderSmartThumbnails(preview);
  const ImageHandle small = thumbnails.small;
  const ImageHandle large = thumbnails.large;
  result = packSmartAsset(*preview.root, p_isMask, p_folder, p_name);
  if (!result.ok) {
    logError("smart material not written: %s", result.error.c_str());
    return result;
  }
  // The package is already on disk at this point, so missing thumbnails cost a warning and the
  // result stays ok.
  if (!small || !large) {
    logWarning("smart material %s: no preview could be rendered", p_name.c_str());
    return result;
  }
  for (const auto& entry : {std::make_pair(small, "preview256.png"), std::make_pair(large, "preview1024.png")}) {
    // Joins without doubling the slash: "a/b" and "a/b/" both give "a/b/preview256.png", and an
    // empty folder gives the bare file name.
    const std::string path = p_folder.empty() ? std::string(entry.second)
                             : p_folder.back() == '/' ? p_folder + entry.second
                                                      : p_folder + "/" + entry.second;
    std::string error;
    // Inserting before the last entry keeps the layer file at the end of the list. This relies on
    // a successful pack having listed at least one file. An image that fails to save is logged and
    // left out, and the other one is still tried.
    if (saveImageFile(entry.first, path.c_str(), &error))
      result.files.insert(result.files.end() - 1, path);
    else
      logWarning("smart material preview %s not written: %s", path.c_str(), error.c_str());
  }
  return result;
}

// r_folder is written in the folder fallback alone; when the installed saver takes the asset it
// stays untouched, even on success.
bool createSmartAsset(LayerProject* p_project, int p_kind, std::string* r_folder) {
  if (!p_project || p_project->selection.empty()) return false;
  const bool material = !collectSmartMaterialLayers(*p_project).empty();
  const bool mask = !collectSmartMaskLayers(*p_project).empty();
  if (!material && !mask) return false;
  // Kind 2 prefers a material: with layers that qualify for both it makes a material, and it makes
  // a mask when nothing but masks qualify.
  const bool isMask = p_kind == 1 || (p_kind == 2 && !material && mask);
  const std::string name = isMask ? "Smart Mask" : "Smart Material";
  // The application's library takes the package through its asset-creation window.
  if (smartAssetLibrarySaver()) return smartAssetLibrarySaver()(*p_project, isMask, name);
  // Without it (tools and checks run without the editor) the package goes into a numbered
  // folder of the user's data folder.
  const std::string base = userDataFolder() + "/Library/" + (isMask ? "Smart Masks/" : "Smart Materials/");
  // The first free name wins: with "Smart Mask" and "Smart Mask 2" present, the package goes into
  // "Smart Mask 3". The package itself keeps the unnumbered name.
  std::string folder = base + name;
  for (int n = 2; folderExists(folder.c_str()); ++n) folder = base + name + " " + std::to_string(n);
  if (!createDirectories(folder.c_str())) {
    logError("smart material not written: cannot create %s", folder.c_str());
    return false;
  }
  if (!packSelectionInto(*p_project, isMask, folder, name)) return false;
  logWarning("library not available; saved to %s", folder.c_str());
  if (r_folder) *r_folder = folder;
  return true;
}

// Splits the path for the packer: "out/Rust.smartmat" is packed under the name "Rust" in the
// folder "out". An empty path or selection is refused before anything is built.
bool exportSmartAssetTo(LayerProject* p_project, bool p_isMask, const std::string& p_path) {
  if (!p_project || p_project->selection.empty() || p_path.empty()) return false;
  return packSelectionInto(*p_project, p_isMask, pathFolder(p_path.c_str()),
                           pathStripExtension(pathFileName(p_path.c_str()).c_str()));
}

bool exportSmartAsset(LayerProject* p_project, bool p_isMask) {
  if (!p_project || p_project->selection.empty()) return false;
  // Tested before the dialog, so the user is not asked for a file name when there is nothing to
  // pack.
  if ((p_isMask ? collectSmartMaskLayers(*p_project) : collectSmartMaterialLayers(*p_project)).empty()) return false;
  std::string path;
  const FileTypeSet types(uint8_t(p_isMask ? FILE_TYPE_SMARTMASK : FILE_TYPE_SMARTMAT));
  if (!showSaveFileDialog(path, types, p_isMask ? "Smart Mask" : "Smart Material", nullptr)) return false;
  return exportSmartAssetTo(p_project, p_isMask, path);
}

// The hooks return nothing, so a failed save or export shows up in the log alone. The two canMake
// hooks use the same collectors as the save and export paths, which keeps the menu's answer in
// step with what those accept.
void installSmartAssetMenuHooks(LayerRowMenuHooks& r_hooks) {
  r_hooks.canMakeSmartMaterial = [](LayerProject& p_project) { return !collectSmartMaterialLayers(p_project).empty(); };
  r_hooks.canMakeSmartMask = [](LayerProject& p_project) { return !collectSmartMaskLayers(p_project).empty(); };
  r_hooks.saveSmartMaterial = [](LayerProject& p_project) { createSmartAsset(&p_project, 0); };
  r_hooks.saveSmartMask = [](LayerProject& p_project) { createSmartAsset(&p_project, 1); };
  r_hooks.exportSmartMaterial = [](LayerProject& p_project) { exportSmartAsset(&p_project, false); };
  r_hooks.exportSmartMask = [](LayerProject& p_project) { exportSmartAsset(&p_project, true); };
}

}  // namespace orvo
