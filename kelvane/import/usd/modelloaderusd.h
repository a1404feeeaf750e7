// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The USD reader of the model loader, over our own USD layer (usd/): importUSDStage opens the
// stage and walks its prims from the pseudo-root, turning cameras, meshes, dome lights (the
// sky), other lights, plain Xforms (groups) and the five kinds of marker Xforms the program's
// USD export writes (turntable, shadow catcher, backdrop, fog, sky group) into scene objects
// under the options' target, named after the prim, hidden when the prim is "invisible" and
// placed at the prim's local transform in Y-up scene units.
//
// The per-type importers each make their object for the options' scene and leave it
// unattached; the walk attaches, names and places it. Values are read at the default time.
//
// One import at a time, on the caller's thread: the material names taken in this import and
// the count of remote texture paths are process-wide.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/smartreference.h"
#include "import/modelloadoptions.h"
#include "usd/usdstage.h"

namespace orvo {

class MaterialResource;
class SceneObject;
class Texture;

// The state of one import.
struct USDImportContext {
  ModelLoadOptions* options = nullptr;  // not owned
  float unitScale = 1.0f;               // applied to every imported translation and position
  bool zUp = false;                     // the stage's up axis is Z
  const usd::UsdStage* stage = nullptr; // owned by importUSDStage for the import
  std::string folder;                   // folder of the USD file, with its trailing '/'
};

// Names of the materials taken or created during the current import.
extern std::vector<std::string> importedMaterialNames;
// Texture paths beginning with "http://" met during the current import.
extern int32_t remoteTextureCount;
// Texture files found missing during the current import, each warned about once.
extern std::vector<std::string> missingUSDTextures;
// When a material of the same name exists: 0 reuse it, 1 update it in place, 2 create a new
// material under a unique name. Set by the caller around an import.
extern int32_t usdMaterialImportMode;

// The file on disk of an asset the stage resolved (p_relative from UsdStage::resolveAsset): the
// stage's file of that name, or, when there is none, the one whose name differs only in case, as
// stages made where file names ignore case name them ("Tex/Wood.PNG" for "tex/wood.png").
std::string usdAssetFileOnDisk(const usd::UsdStage& p_stage, const std::string& p_relative);

// The options' target with a new reference, or null when the file cannot be read or the stage
// cannot be opened (the options must carry a target). A stage that adds no object to the target
// logs the error "nothing imported from FILE", naming the top-level Scope that holds its meshes
// when there is one ("...: its N meshes sit under Scope /PRIM, which is not imported").
SmartReference<SceneObject> importUSDStage(const char* p_path, ModelLoadOptions* p_options);
// The walk of importUSDStage over a stage already open (p_folder: the stage file's folder).
SmartReference<SceneObject> importUSDComposedStage(const usd::UsdStage& p_stage, const std::string& p_folder,
                                                   ModelLoadOptions* p_options);
// One prim and its subtree under the parent.
void importUSDPrim(uint32_t p_prim, SmartReference<SceneObject> p_parent, USDImportContext& r_context);
// The sky-group rule; attaches what it makes itself and answers null.
SmartReference<SceneObject> importUSDSkyGroup(uint32_t p_prim, SmartReference<SceneObject> p_parent,
                                              USDImportContext& r_context);

// The per-type importers: the new object, or null when the prim yields none.
SmartReference<SceneObject> importUSDMesh(uint32_t p_prim, USDImportContext& r_context);
SmartReference<SceneObject> importUSDCamera(uint32_t p_prim, USDImportContext& r_context);
SmartReference<SceneObject> importUSDSky(uint32_t p_prim, USDImportContext& r_context);
SmartReference<SceneObject> importUSDLight(uint32_t p_prim, USDImportContext& r_context);
SmartReference<SceneObject> importUSDShadowCatcher(uint32_t p_prim, USDImportContext& r_context);
SmartReference<SceneObject> importUSDTurntable(uint32_t p_prim, USDImportContext& r_context);
SmartReference<SceneObject> importUSDBackdrop(uint32_t p_prim, USDImportContext& r_context);
SmartReference<SceneObject> importUSDFog(uint32_t p_prim, USDImportContext& r_context);

// The material for a mesh prim or geometry subset.
SmartReference<MaterialResource> importUSDMaterial(uint32_t p_prim, USDImportContext& r_context);
// "g" 1, "b" 2, "a" 3, any other name 0.
int32_t channelIndexFromName(const std::string& p_name);

// A texture reference of a USD file ("@Tex" ... "@EndTex", or a bare path) made to name its file
// inside the stage's folder (relative paths from that folder): false, with the leaving-folder
// warning, when its file lies outside or does not exist there. "none" and "nil" pass unchanged.
bool confineUSDTextureReference(const USDImportContext& p_context, std::string& r_text);
// Every texture reference of a material text confined so; the ones that cannot be become "nil".
std::string confineUSDMaterialText(const USDImportContext& p_context, const std::string& p_text);

// The 16 doubles narrowed to float in the same order.
void toFloatMatrix(const double p_matrix[16], float r_matrix[16]);

}  // namespace orvo
