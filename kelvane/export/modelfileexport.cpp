// The model-file entry scripts use, and the displacement refresh that precedes exports with
// displacement applied.
#include "core/log.h"
#include "core/preferences.h"
#include "export/modelexportoptions.h"
#include "export/modelwriter.h"
#include "export/sceneexportmap.h"
#include "scene/documentsceneobject.h"
#include "scene/fourcc.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneposing.h"

namespace orvo {

// Translates a script's flag array into ModelExportOptions. The array parameter is really a
// pointer, so its size is not checked: the caller must supply entries up to index 14. Indices 3,
// 5, 6, 8, 10 and 11 are not read.
bool SceneExportMap::writeModelFile(Scene* p_scene, const std::string& p_path,
                                    const uint8_t p_flags[ExportMapOptions::kCount]) {
  if (!p_scene) {
    logWarning("SceneExportMap::writeModelFile - !Editor::Main->getScene");
    return false;
  }
  if (!p_scene->document || !p_scene->root) {
    logWarning("SceneExportMap::writeModelFile - No document or root");
    return false;
  }
  ModelExportOptions options;
  options.scene = p_scene;
  options.root = p_scene->root;
  options.tangentSpace = preferences().defaultTangentMethod;
  options.sceneUnit = p_scene->document->sceneUnits;
  options.importUnit = p_scene->document->importUnits;
  options.unitScale = p_scene->document->scale;
  options.models = p_flags[0];
  options.lights = p_flags[1];
  options.cameras = p_flags[2];
  options.materials = p_flags[4];
  options.uvs = p_flags[7];
  // One flag sets both options. For an .fbx that embeds the textures; for COLLADA the writer
  // clears embedTextures, and embedAssets then sends them to a folder beside the file.
  options.embedAssets = p_flags[9];
  options.embedTextures = p_flags[9];
  options.triangulate = p_flags[12];
  // Displacement is read from the subdivided mesh, so it brings subdivision with it.
  options.subdivisions = (p_flags[13] || p_flags[14]) ? 1 : 0;
  options.displacement = p_flags[14];
  // Hidden objects are included whatever the flags say. Fields not set here keep their defaults,
  // so there is no progress or cancel callback, and the empty textureFolder leaves the choice to
  // the writer.
  options.includeHidden = 1;
  if (!ModelWriter::writeFile(p_path, options)) {
    logWarning("SceneExportMap::writeModelFile - !ModelWriter::writeFile");
    return false;
  }
  return true;
}

// Returns true on each path, including a null scene, so the result does not tell whether any mesh
// was refreshed.
bool refreshDisplacementForExport(Scene* p_scene) {
  if (!p_scene) return true;
  std::vector<SmartReference<SceneObject>> meshes;
  p_scene->collectObjectsOfType(meshes, fourCC("MSHO"));
  for (const SmartReference<SceneObject>& object : meshes) {
    // The cast is unchecked and relies on the type code passed to the collection above.
    auto* mesh = static_cast<MeshSceneObject*>(object.get());
    if (hasMeshDeformation(*mesh)) continue;
    // A mesh whose subdivision descriptor is present but disabled is still refreshed.
    if (mesh->subdivision && mesh->subdivision->enabled) continue;
    updateSubMeshMaterialModifiers(p_scene, mesh, mesh);
  }
  return true;
}

}  // namespace orvo
