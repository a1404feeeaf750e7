// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Smart materials and smart masks: a project's selected procedural layers (painted strokes
// stripped) as a package folder: NAME.smartmat / NAME.smartmask (the root layer), one ".qxmat"
// per material, copies of the textures, and "refs.txt" naming the library assets it uses.
// Opening a package gives a layer tree with new ids.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "core/smartreference.h"

namespace orvo {

class Layer;
class LayerProject;
class MaterialResource;
class TextureResource;

// True when the layer (or, for a group or a paint layer, one of its children) has an effect
// that is not a Paint effect.
bool hasProceduralContent(const Layer& p_layer);
// The selected layers that qualify for a smart material / a smart mask.
std::vector<Layer*> collectSmartMaterialLayers(const LayerProject& p_project);
std::vector<Layer*> collectSmartMaskLayers(const LayerProject& p_project);

// Removes Paint effects, and children and masks left without procedural content, from the tree.
void stripPaintContent(Layer& r_layer);

// The asset's root layer made from copies of the qualifying layers (tree order), paint content
// stripped; null when no layer qualifies.
SmartReference<Layer> buildSmartAssetRoot(const LayerProject& p_project, bool p_isMask);

// The textures the tree's effects and masks use and the textures of the materials it uses (Paint
// effects left out of the materials), each once; the materials each once.
void collectSmartResources(const Layer& p_root, std::vector<SmartReference<TextureResource>>& r_textures,
                           std::vector<SmartReference<MaterialResource>>& r_materials);
// The paths of those resources that belong to the program's library (they hold the library
// folder macro), each once, in the order met.
std::vector<std::string> smartLibraryReferences(const Layer& p_root);

struct SmartPackResult {
  bool ok = false;
  std::vector<std::string> files;       // every file written, the layer file last
  std::vector<std::string> references;  // library references (cut before "contents")
  std::string error;                    // why the package was not written
};

// Writes the package of the root layer into p_folder under p_name. Fails (nothing reported as
// written) when the layer file cannot be written. Texture copies take a numbered name
// ("wood_2.png") when another texture of the package or a foreign file already has the name;
// a material takes a numbered file ("Wood 2.qxmat") where a material file of its name with other
// text is already in the folder.
SmartPackResult packSmartAsset(Layer& r_root, bool p_isMask, const std::string& p_folder, const std::string& p_name);
// Whether packSmartAsset could write the package's layer file there: a name, and a file the
// writer can open beside it (the folder exists and may be written). False with the error
// packSmartAsset would give. Leaves nothing behind.
bool smartPackageWritable(bool p_isMask, const std::string& p_folder, const std::string& p_name, std::string& r_error);

// The layer of a package file with new ids (blend modes Pass-Thru for a material); null with
// the logged "Unable to open smart material|mask PATH".
SmartReference<Layer> openSmartMaterial(const std::string& p_path);
// With a target, the opened masks move into its mask stack and the target is returned.
SmartReference<Layer> openSmartMask(const std::string& p_path, Layer* p_target);

}  // namespace orvo
