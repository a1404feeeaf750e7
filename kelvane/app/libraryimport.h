// Importing outside files as user library assets, one operation per kind. Each loads the file
// into a temporary object where the kind needs one (a material that never enters the scene's
// cache, a sky object or texture project in a scene of its own), then stores the asset through
// Library::addUserAsset with a serialize function that writes its contents and a thumbnail
// function that renders its previews. Nothing of the import stays in the open scene and no
// undo step is recorded.
#pragma once

#include <string>

#include "library/library.h"

namespace orvo {

class MaterialResource;

// One file to import.
struct ImportAssetData {
  std::string path;                  // the file to import
  std::string label;                 // its file name as the import list shows it
  std::string type;                  // the category folder name of the chosen kind
  bool copyDependencies = true;      // materials: copy the textures the material uses
  Library::UserAssetDetails details;  // name, sub-folder, author, tags, extension
};

// Each returns what Library::addUserAsset reported, or kResultFailed when the file could not
// be loaded (logged) or there is no library.
Library::Result importMaterialAsset(const ImportAssetData& p_data);
Library::Result importSkyAsset(const ImportAssetData& p_data);
Library::Result importTextureAsset(const ImportAssetData& p_data);
Library::Result importSmartLayerAsset(const ImportAssetData& p_data);
Library::Result importBrushAsset(const ImportAssetData& p_data);
Library::Result importObjectAsset(const ImportAssetData& p_data);
// The operation of the data's type ("Materials" ... "Objects"); kResultFailed for others.
Library::Result importAsset(const ImportAssetData& p_data);

// Copies every readable texture file the material's texture fields show into the material
// file's folder and points the fields at the copies. Two different files of one name both
// survive: the later one takes a free name ("wood 2.png"); the same file used twice is copied
// once.
void copyMaterialDependencies(MaterialResource& r_material, const std::string& p_materialFile);

}  // namespace orvo
