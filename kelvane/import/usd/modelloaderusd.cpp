// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// importUSDStage, the prim walk and the sky-group rule (see modelloaderusd.h).
#include "import/usd/modelloaderusd.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "core/log.h"
#include "core/matrix.h"
#include "core/path.h"
#include "material/materialfilelookup.h"
#include "resource/texturereference.h"
#include "scene/sceneobject.h"
#include "scene/skyboxsceneobject.h"
#include "scene/transformsceneobject.h"
#include "usd/usdschema.h"

namespace orvo {

std::vector<std::string> importedMaterialNames;
int32_t remoteTextureCount = 0;
std::vector<std::string> missingUSDTextures;
int32_t usdMaterialImportMode = 0;

namespace {

using usd::UsdPrim;
using usd::UsdSchema;
using usd::usdIsA;

// The prim walk keeps its own stack: one entry per prim still to import, with its parent.
struct PendingPrim {
  uint32_t prim;
  SmartReference<SceneObject> parent;
};

// Rows (1, 0, 0, 0), (0, 0, -1, 0), (0, 1, 0, 0), (0, 0, 0, 1): (x, y, z) becomes (x, z, -y).
constexpr double kZUpCorrection[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};

SmartReference<SceneObject> createForPrim(uint32_t p_prim, const SmartReference<SceneObject>& p_parent,
                                          USDImportContext& r_context) {
  const UsdPrim& prim = r_context.stage->prim(p_prim);
  if (usdIsA(prim, UsdSchema::Camera)) return importUSDCamera(p_prim, r_context);
  if (usdIsA(prim, UsdSchema::Mesh)) return importUSDMesh(p_prim, r_context);
  if (usdIsA(prim, UsdSchema::DomeLight)) return importUSDSky(p_prim, r_context);
  if (usdIsA(prim, UsdSchema::Light)) return importUSDLight(p_prim, r_context);
  if (usdIsA(prim, UsdSchema::Xform)) {
    if (prim.hasAttribute("orvoShadowCatcher")) return importUSDShadowCatcher(p_prim, r_context);
    if (prim.hasAttribute("orvoTurntable")) return importUSDTurntable(p_prim, r_context);
    if (prim.hasAttribute("orvoBackdrop")) return importUSDBackdrop(p_prim, r_context);
    if (prim.hasAttribute("orvoFog")) return importUSDFog(p_prim, r_context);
    if (prim.hasAttribute("orvoSkyGroup")) return importUSDSkyGroup(p_prim, p_parent, r_context);
    return SmartReference<SceneObject>(new GroupSceneObject(r_context.options->scene));
  }
  return nullptr;
}

// Attaches, names and places the object of one prim (steps 3 to 5 of the walk).
void placeObject(uint32_t p_prim, SceneObject& r_object, const SmartReference<SceneObject>& p_parent,
                 USDImportContext& r_context) {
  const UsdPrim& prim = r_context.stage->prim(p_prim);
  p_parent->addChild(SmartReference<SceneObject>(&r_object), false);
  r_object.name = prim.name;
  if (!usdIsA(prim, UsdSchema::Xformable)) return;
  std::string visibility;
  if (const usd::UsdValue* value = prim.value("visibility")) value->getText(visibility);
  if (visibility == "invisible") r_object.setHidden(true, true);
  double local[16];
  bool resets = false;
  if (!usd::usdLocalTransformation(prim, local, &resets)) {
    logWarning("could not read USD transform data for object %s", prim.name.c_str());
  }
  SceneObject* const target = r_context.options->target.get();
  if (r_context.zUp && (resets || p_parent.get() == target)) usd::usdMultiply(local, kZUpCorrection, local);
  float m[16];
  toFloatMatrix(local, m);
  for (int i = 12; i < 15; ++i) m[i] *= r_context.unitScale;
  if (resets && p_parent.get() != target) {
    // "!resetXformStack!": the prim's operations place it in the stage's space, not in its
    // parent's, so the parents' placement up to the import's group is taken off again.
    double placedInStage[16], parents[16], step[16], inverse[16];
    const matrix unit = matrix::identity();
    for (int i = 0; i < 16; ++i) parents[i] = unit.m[i], placedInStage[i] = m[i];
    for (SceneObject* at = p_parent.get(); at && at != target; at = at->getParent()) {
      for (int i = 0; i < 16; ++i) step[i] = at->getLocalTransform().m[i];
      usd::usdMultiply(parents, step, parents);
    }
    if (usd::usdInvert(parents, inverse)) {
      usd::usdMultiply(placedInStage, inverse, placedInStage);
      toFloatMatrix(placedInStage, m);
    }
  }
  // Finite operations can still compose to a matrix past the float range (a scale of 1e39, two
  // of 1e20): such a transform is left out as one that cannot be read.
  bool finite = true;
  for (float v : m) finite = finite && std::isfinite(v);
  if (!finite) {
    logWarning("could not read USD transform data for object %s", prim.name.c_str());
    const matrix unit = matrix::identity();
    std::memcpy(m, unit.m, sizeof(m));
  }
  matrix placed;
  std::memcpy(placed.m, m, sizeof(m));
  if (p_parent->getTypeCode() == fourCC("SKYO")) {
    matrix rotation = matrix::identity();
    rotateMatrixAboutAxis(rotation, static_cast<SkyBoxSceneObject&>(*p_parent).rotation, 1);
    invertMatrix(rotation);
    double a[16], b[16];
    for (int i = 0; i < 16; ++i) a[i] = placed.m[i], b[i] = rotation.m[i];
    usd::usdMultiply(a, b, a);
    for (int i = 0; i < 16; ++i) placed.m[i] = float(a[i]);
  }
  r_object.setLocalTransform(placed);
}

// Says why a stage gave no object: the meshes that sit under top-level prims of a type the walk
// does not import (a Scope, a SkelRoot, a PointInstancer, an untyped prim ...), or nothing to
// import at all.
void reportNothingImported(const usd::UsdStage& p_stage, const char* p_path) {
  uint32_t meshes = 0, holders = 0;
  const UsdPrim* first = nullptr;
  for (uint32_t top : p_stage.children(0)) {
    const UsdPrim& holder = p_stage.prim(top);
    if (usdIsA(holder, UsdSchema::Camera) || usdIsA(holder, UsdSchema::Mesh) || usdIsA(holder, UsdSchema::Light) ||
        usdIsA(holder, UsdSchema::Xform))
      continue;
    uint32_t under = 0;
    std::vector<uint32_t> stack = p_stage.children(top);
    while (!stack.empty()) {
      const uint32_t at = stack.back();
      stack.pop_back();
      if (usdIsA(p_stage.prim(at), UsdSchema::Mesh)) ++under;
      for (uint32_t child : p_stage.children(at)) stack.push_back(child);
    }
    if (under == 0) continue;
    meshes += under;
    ++holders;
    if (!first) first = &holder;
  }
  if (!first) {
    logError("nothing imported from %s", p_path);
    return;
  }
  const std::string kind = first->typeName.empty() ? std::string("the untyped prim") : first->typeName;
  const std::string what = meshes == 1 ? std::string("its mesh sits") : "its " + std::to_string(meshes) + " meshes sit";
  if (holders == 1) {
    logError("nothing imported from %s: %s under %s %s, which is not imported", p_path, what.c_str(), kind.c_str(),
             first->path.c_str());
  } else {
    logError("nothing imported from %s: %s under %s %s and %u other %s, which are not imported", p_path, what.c_str(),
             kind.c_str(), first->path.c_str(), holders - 1, holders == 2 ? "prim" : "prims");
  }
}

}  // namespace

namespace {

// A file of a first-party library asset, named as the program's objects assets keep the
// textures of those assets: "%RUDIDIDUVEV%/", then a path inside the library folder that holds
// the asset's "/contents/".
bool isLibraryAssetFile(const std::string& p_path) {
  static const std::string kMacro = "%RUDIDIDUVEV%/";
  if (p_path.compare(0, kMacro.size(), kMacro) != 0) return false;
  const std::string inside = p_path.substr(kMacro.size());
  return inside.find("/contents/") != std::string::npos && inside.find('%') == std::string::npos &&
         isConfinedFileName(inside);
}

// A file of the stage's folder that exists, as an absolute path; nothing inside a package. A
// texture of a first-party library asset keeps its library path (the asset is a dependency of
// the objects asset that names it, found again where the library is installed).
bool fileOfStage(const usd::UsdStage& p_stage, const std::string& p_path, std::string& r_file) {
  std::string relative;
  if (p_stage.isPackage()) return false;
  if (isLibraryAssetFile(p_path)) {
    r_file = p_path;
    return true;
  }
  std::string asset = p_path;
  if (isAbsolutePath(asset.c_str())) {
    // The program's export writes absolute paths; they must lie in the stage's folder.
    const std::string folder = pathMakeAbsolute(p_stage.rootFolder().c_str());
    if (asset.compare(0, folder.size(), folder) == 0) asset = asset.substr(folder.size());
  }
  if (!p_stage.resolveAsset(asset, "", relative)) return false;
  r_file = pathMakeAbsolute(p_stage.assetFile(relative).c_str());
  return isFileReadable(r_file.c_str());
}

}  // namespace

bool confineUSDTextureReference(const USDImportContext& p_context, std::string& r_text) {
  const usd::UsdStage& stage = *p_context.stage;
  return confineTextureReference(
      r_text, [&](const std::string& p_path, std::string& r_file) { return fileOfStage(stage, p_path, r_file); }, false);
}

std::string confineUSDMaterialText(const USDImportContext& p_context, const std::string& p_text) {
  const usd::UsdStage& stage = *p_context.stage;
  return confineMaterialTextures(
      p_text, [&](const std::string& p_path, std::string& r_file) { return fileOfStage(stage, p_path, r_file); }, false);
}

void toFloatMatrix(const double p_matrix[16], float r_matrix[16]) {
  for (int i = 0; i < 16; ++i) r_matrix[i] = float(p_matrix[i]);
}

void importUSDPrim(uint32_t p_prim, SmartReference<SceneObject> p_parent, USDImportContext& r_context) {
  std::vector<PendingPrim> pending{{p_prim, std::move(p_parent)}};
  while (!pending.empty()) {
    PendingPrim current = std::move(pending.back());
    pending.pop_back();
    SmartReference<SceneObject> object = createForPrim(current.prim, current.parent, r_context);
    if (!object) continue;
    placeObject(current.prim, *object, current.parent, r_context);
    const std::vector<uint32_t> children = r_context.stage->children(current.prim);
    for (size_t i = children.size(); i-- > 0;) pending.push_back({children[i], object});
  }
}

SmartReference<SceneObject> importUSDSkyGroup(uint32_t p_prim, SmartReference<SceneObject> p_parent,
                                              USDImportContext& r_context) {
  const std::vector<uint32_t> children = r_context.stage->children(p_prim);
  SmartReference<SceneObject> sky;
  for (uint32_t child : children) {
    if (!usdIsA(r_context.stage->prim(child), UsdSchema::DomeLight)) continue;
    sky = importUSDSky(child, r_context);
    if (sky) break;
  }
  if (!sky) return nullptr;
  p_parent->addChild(sky, false);
  sky->name = r_context.stage->prim(p_prim).name;
  for (uint32_t child : children) {
    if (!usdIsA(r_context.stage->prim(child), UsdSchema::DomeLight)) importUSDPrim(child, sky, r_context);
  }
  return nullptr;
}

std::string usdAssetFileOnDisk(const usd::UsdStage& p_stage, const std::string& p_relative) {
  const std::string file = p_stage.assetFile(p_relative);
  std::string spelled;
  if (p_stage.isPackage() || isFileReadable(file.c_str()) || !findFileInFolder(p_stage.rootFolder(), p_relative, spelled))
    return file;
  return p_stage.assetFile(spelled);
}

SmartReference<SceneObject> importUSDStage(const char* p_path, ModelLoadOptions* p_options) {
  if (!p_path || !p_options || !isFileReadable(p_path)) return nullptr;
  if (!p_options->target) {
    logError("USD import of %s needs a target group", p_path);
    return nullptr;
  }
  std::string error;
  std::unique_ptr<usd::UsdStage> stage = usd::UsdStage::open(p_path, error);
  if (!stage) {
    logError("%s", error.c_str());
    logWarning("Failed to open USD file %s", p_path);
    return nullptr;
  }
  const size_t before = p_options->target->getChildCount();
  SmartReference<SceneObject> target = importUSDComposedStage(*stage, pathFolder(p_path), p_options);
  if (target && target->getChildCount() == before) reportNothingImported(*stage, p_path);
  return target;
}

SmartReference<SceneObject> importUSDComposedStage(const usd::UsdStage& p_stage, const std::string& p_folder,
                                                   ModelLoadOptions* p_options) {
  if (!p_options || !p_options->target) return nullptr;
  USDImportContext context;
  context.options = p_options;
  context.folder = p_folder;
  importedMaterialNames.clear();
  remoteTextureCount = 0;
  missingUSDTextures.clear();
  context.stage = &p_stage;
  context.zUp = p_stage.upAxis() == 'Z';
  const ModelLoadOptions& options = *p_options;
  if (options.ignoreUnits) {
    context.unitScale = 1.0f;
  } else if (options.useFileUnits) {
    context.unitScale = float(1.0 / modelUnitSize(options.sceneUnits)) * float(p_stage.metersPerUnit());
  } else {
    context.unitScale = float(modelUnitSize(options.importUnits) / modelUnitSize(options.sceneUnits));
  }
  context.unitScale *= options.scale;

  for (uint32_t child : p_stage.children(0)) importUSDPrim(child, p_options->target, context);

  importedMaterialNames.clear();
  missingUSDTextures.clear();
  if (remoteTextureCount > 0) {
    logError("File references from remote URLS are not supported, %i textures can not be loaded.", remoteTextureCount);
  }
  return p_options->target;
}

}  // namespace orvo
