// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The Layers window's smart-material and smart-mask entries: "Save As Smart Material...",
// "Export Smart Material...", "Save As Smart Mask..." and "Export Smart Mask...".
#pragma once

#include <functional>
#include <string>

#include "layers/smartasset.h"

namespace orvo {

class LayerProject;
struct LayerRowMenuHooks;

// kind 0 smart material, 1 smart mask, 2 a mask only when no layer qualifies for a material.
// Saves into the library; false (logged) when nothing qualifies or the package is not written.
bool createSmartAsset(LayerProject* p_project, int p_kind, std::string* r_folder = nullptr);
// Asks for a ".smartmat" / ".smartmask" file and packs the selection into its folder; false
// when nothing qualifies, the dialog is cancelled or the package is not written.
bool exportSmartAsset(LayerProject* p_project, bool p_isMask);
// Packs the selection as p_path (its folder and its name without extension).
bool exportSmartAssetTo(LayerProject* p_project, bool p_isMask, const std::string& p_path);

// The library's saver of smart assets, installed by the application: the project's qualifying
// selection as a smart material or mask under the default name, through the asset-creation
// window. Without one (tools) createSmartAsset writes a numbered folder of the user's data folder.
using SmartAssetLibrarySaver = std::function<bool(LayerProject&, bool p_isMask, const std::string& p_name)>;
void setSmartAssetLibrarySaver(SmartAssetLibrarySaver p_saver);

// Builds the preview of the selection, renders its 256 and 1024 thumbnails, packs it into the
// folder under the name and writes "preview256.png" and "preview1024.png" beside it; the result
// lists every file written (the layer file last).
SmartPackResult exportSmartAssetFiles(LayerProject* p_project, bool p_isMask, const std::string& p_folder,
                                      const std::string& p_name);

// Gives the menu's smart entries their operations.
void installSmartAssetMenuHooks(LayerRowMenuHooks& r_hooks);

}  // namespace orvo
