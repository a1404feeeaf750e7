// Creating user assets from the open document: the Create Asset window's maker behind
// Library::createUserAsset, and the savers of the main menu, the scene outline and the sky
// panel ("Save Scene to Library...", "Save Selected Objects to Library...", a sky's library
// export).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library/library.h"

namespace orvo {

class SkyBoxSceneObject;

class BrushSettings;
class JSONNode;
class LayerProject;
class MaterialSurface;

// The Layers window's "Save As Smart Material..." / "Save As Smart Mask...": the project's
// qualifying selection (taken now) as a smart asset, stored when the window's Save is pressed.
bool saveSmartAssetToLibrary(LayerProject& r_project, bool p_isMask, const std::string& p_name);
// A tool preset saved to the library: its options shown inside the Create Asset window, the
// preset file (the groups left ticked) and its referenced files in the contents, the thumbnail
// drawn from the same settings.
bool saveToolPresetToLibrary(const JSONNode& p_options, const MaterialSurface& p_surface, const BrushSettings& p_brush,
                             uint32_t p_activeMaps, const std::string& p_name);

// Installs the Create Asset window as Library::createUserAsset's window (once per run).
void installUserAssetWindowMaker();

// The scene as a scene asset (default name: the scene file's name, else "Scene").
void saveSceneToLibrary();
// The objects of the scene (p_selectedOnly: the selected ones) as a USD objects asset; default
// name the one selected object's, else the scene file's, else "Object".
void saveSelectedObjectsToLibrary(bool p_selectedOnly = true);
// The sky object's sky as a sky asset named after the object.
void saveSkyToLibrary(SkyBoxSceneObject* p_sky);
// Serialize step of objects assets: the scene's objects to contents/NAME.usdc with their files
// copied into contents/Resources; false (logged) when the file or the folder cannot be written.
bool writeObjectsAsset(bool p_selectedOnly, const std::string& p_contentsFolder, const Library::UserAssetDetails& p_details,
                       std::vector<std::string>& r_dependencies);
// The name saveSelectedObjectsToLibrary proposes.
std::string defaultObjectsAssetName();

}  // namespace orvo
