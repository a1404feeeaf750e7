// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "import/externalmodelimport.h"

#include <string>

#include "anim/animationset.h"
#include "core/log.h"
#include "import/alembic/alembicreader.h"
#include "import/fbx/fbxreader.h"
#include "import/modelimporter.h"
#include "scene/sceneobject.h"

namespace orvo {

ModelLoadOptions ImportExternalModelLoader::modelOptions(const std::string& p_path, const Options& p_options) {
  ModelLoadOptions options;
  options.scene = p_options.scene;
  options.target = p_options.target;
  options.tangentMethod = p_options.tangentMethod;
  options.importUnits = p_options.importUnits;
  options.sceneUnits = p_options.sceneUnits;
  options.scale = p_options.scale;
  options.useFileUnits = p_options.useFileUnits;
  options.ignoreUnits = p_options.legacyUnits;
  options.importMeshes = p_options.importMeshes;
  options.importLights = p_options.importLights;
  options.importCameras = p_options.importCameras;
  options.importAnimation = p_options.keepAnimations;
  options.importMaterials = ModelImporter::importWithMaterials(p_path.c_str());
  options.fullScene = p_options.fullScene;
  options.showHiddenObjects = false;
  return options;
}

bool ImportExternalModelLoader::isSupportedFile(const std::string& p_path) {
  return ModelImporter::readerForPath(p_path.c_str()) != ModelReader::None;
}

bool ImportExternalModelLoader::loadFile(const std::string& p_path, const Options& p_options) {
  ModelLoadOptions options = modelOptions(p_path, p_options);
  SmartReference<SceneObject> group = ModelImporter::loadFile(p_path.c_str(), options);
  // Readers hand back an empty group for files they could not make sense of (the FBX reader
  // for a file it cannot read, the OBJ reader for one without faces): a reference to nothing
  // would only replace the user's objects by none.
  return group && group->getChildCount() > 0;
}

bool ImportExternalModelLoader::loadAnimationData(const std::string& p_path, const Options& p_options,
                                                  AnimationSet& r_set) {
  const ModelLoadOptions options = modelOptions(p_path, p_options);
  switch (ModelImporter::readerForPath(p_path.c_str())) {
    case ModelReader::Fbx:
      if (!FBXReader::loadAnimationFile(p_path.c_str(), options, r_set.importedSet)) return false;
      r_set.currentAnimation = 0;
      r_set.updateCurrentAnimationRange();
      return true;
    case ModelReader::Abc: {
      AlembicReader* reader = AlembicReader::getAlembicResource(p_path.c_str(), false);
      if (!reader || reader->duration <= 0.0f || !reader->importAnimations(r_set.importedSet, options)) return false;
      r_set.importedSet.vertexCacheSource = reader;
      r_set.fromAlembic = true;
      r_set.updateCurrentAnimationRange();
      return true;
    }
    default:
      return false;
  }
}

bool ImportExternalModelLoader::bindAlembicResource(const std::string& p_path, const Options& p_options,
                                                    AnimationSet& r_set) {
  AlembicReader* reader = dynamic_cast<AlembicReader*>(r_set.importedSet.vertexCacheSource);
  // A set kept from the scene before (an undo step) points to its reader, closed when that
  // scene was: the reader opens its file again.
  if (reader && reader->isClosedInPlace() && !reader->reopenIfClosed()) return false;
  if (!reader) reader = AlembicReader::getAlembicResource(p_path.c_str(), false);
  if (!reader) return false;
  r_set.importedSet.vertexCacheSource = reader;
  r_set.fromAlembic = true;
  reader->deformScale = alembicImportScale(modelOptions(p_path, p_options));
  return true;
}

void ImportExternalModelLoader::rescaleAlembicArchives(float p_factor) { orvo::rescaleAlembicArchives(p_factor); }

void registerExternalModelLoader() {
  static ImportExternalModelLoader loader;
  setExternalModelLoader(&loader);
}

}  // namespace orvo
