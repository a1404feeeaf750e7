// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Texture-folder import: a folder of images named NAME_MAP.EXT becomes the material and the
// brush tip of the selected paint layer's first tool slot; the stamp export then saves the
// current tool as a tool preset.
//
//   map names: ALBEDO 2, ROUGHNESS 5, METAL 6, NORMAL 1, AO 7, HEIGHT 10, CURVE skipped;
//   BRUSH is the tip (brush pass only); anything else logs a warning.
//
// Main thread only, with the GPU device current (textures are loaded).
#pragma once

#include <string>
#include <vector>

#include "resource/textureresource.h"

namespace orvo {

class EffectPaint;
class Scene;

// What the material pass made of one considered file (the map name upper-cased; channel -1
// when the file fills none).
struct StampFileResult {
  std::string path;
  std::string mapName;
  int channel = -1;
};

// The channel of an upper-cased map name; -1 for CURVE and -2 for a name not in the table.
int stampChannelOfMapName(const std::string& p_upperMapName);
// The map name of a path: the text after the last "_" of its file-name stem, upper-cased; false
// when the stem holds no "_".
bool stampMapName(const std::string& p_path, std::string& r_upperMapName);
// The folder's image files in listing order, as full paths with forward slashes.
std::vector<std::string> stampFolderImages(const std::string& p_folder);

// Fills the 24 slots from the folder's material maps (later files replace earlier ones).
bool loadMaterialTextureFolder(const std::string& p_folder, SmartReference<TextureResource> r_slots[24],
                               std::vector<StampFileResult>* r_results = nullptr);
// Applies the folder to the paint effect's first tool slot; false (the slot untouched) without
// a paint effect or when p_folder is not a folder.
// r_tip (when given) gets the path of the tip that loaded (empty when none).
bool importBrushFolder(EffectPaint* p_effect, const std::string& p_folder,
                       std::vector<StampFileResult>* r_results = nullptr, std::string* r_tip = nullptr);
// The selected layer's active effect of the current project as a paint effect, or null.
EffectPaint* selectedPaintEffect();
// With no current project, the first texture-project object of p_scene (depth first) becomes
// current; then the folder is imported into the selected paint layer and its current tool
// saved at p_outputPath. False (logged, nothing saved) without a selected paint layer or when
// p_inputFolder is not a folder.
bool importStampFolder(const std::string& p_inputFolder, const std::string& p_outputPath,
                       const std::string& p_filesFolder, Scene* p_scene = nullptr,
                       std::vector<StampFileResult>* r_results = nullptr, std::string* r_tip = nullptr);

}  // namespace orvo
