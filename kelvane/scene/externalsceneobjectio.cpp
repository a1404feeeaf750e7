// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The "ExternSO" block of ExternalSceneObject:
//   path (string), reload, repxfrms, rlmesh, rtreload, rllight, rlcam, rlmat, fullscen (bools),
//   modt (int64), hasAnims, unitfckd (bools); then, with hasAnims, the animation set's blocks.
// Files of application versions 2500 to 3032 knew no "unitfckd": their models keep the legacy
// unit handling.
#include <cstring>
#include <filesystem>

#include "anim/animationdeformerskeleton.h"
#include "anim/sceneobjectanimator.h"
#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/missingfiles.h"
#include "core/path.h"
#include "core/preferences.h"
#include "core/serializer.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"
#include "scene/externalsceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"

namespace orvo {

namespace {

// Files of these application versions stored no "unitfckd" and loaded with the legacy units.
constexpr int32_t kFirstLegacyUnitsVersion = 2500;
constexpr int32_t kLastLegacyUnitsVersion = 3032;
// Skins of files before this version kept no rest tangents of their own.
constexpr int32_t kSkinTangentsVersion = 3040;
// Files up to this version stored the model unposed.
constexpr int32_t kLastUnposedVersion = 4032;

// The model's path as a scene file stores it: relative to the resource folder (the scene file's
// folder while it is written) when the model lies in that folder or below it, so that a scene
// moved with its models keeps finding them; absolute for a model elsewhere. p_base is the folder
// a relative p_path is relative to. Without a resource folder the path is kept as it is.
std::string pathForSceneFile(const std::string& p_path, const std::string& p_base) {
  std::string folder = getResourceFolder();
  if (p_path.empty() || folder.empty()) return p_path;
  if (folder.back() != '/') folder.push_back('/');
  std::string absolute = pathMakeAbsolute(p_path.c_str(), p_base.c_str());
  if (!isAbsolutePath(absolute.c_str())) return p_path;
  // "a/./b" and "a/../b" as the folder's own text would be written.
  absolute = std::filesystem::path(absolute).lexically_normal().generic_string();
  if (absolute.size() > folder.size() && absolute.compare(0, folder.size(), folder) == 0)
    return absolute.substr(folder.size());
  return absolute;
}

}  // namespace

bool ExternalSceneObject::write(Serializer& p_serializer) {
  bool ok = SceneObject::write(p_serializer);
  const bool hasAnims = m_animationSet.hasImportedAnimations();
  {
    Serializer::WriteBlock block("ExternSO", p_serializer);
    // An undo step holds the path whole: the folder a relative path is relative to is this
    // object's own, which need not be the one the step is read against (a model imported after
    // the scene was saved into another folder).
    std::string stored = path;
    if (p_serializer.context == STREAM_SCENE_FILE)
      stored = pathForSceneFile(path, m_pathFolder);
    else if (p_serializer.context == STREAM_UNDO_SNAPSHOT && !path.empty() && !m_pathFolder.empty())
      stored = pathMakeAbsolute(path.c_str(), m_pathFolder.c_str());
    block.addString("path", stored);
    block.addBool("reload", autoReload);
    block.addBool("repxfrms", replaceTransformsOnReload);
    block.addBool("rlmesh", importMeshes);
    block.addBool("rtreload", rtReload);
    block.addBool("rllight", importLights);
    block.addBool("rlcam", importCameras);
    block.addBool("rlmat", importMaterials);
    block.addBool("fullscen", fullScene);
    block.addI64("modt", modificationTime);
    block.addBool("hasAnims", hasAnims);
    block.addBool("unitfckd", unitsChecked);
    ok = block.finish() && ok;
  }
  if (hasAnims) ok = getAnimationSet().write(p_serializer) && ok;
  return ok;
}

ExternalSceneObject::LoadedFrom ExternalSceneObject::loadedFrom() const {
  LoadedFrom from;
  from.path = path;
  from.folder = m_pathFolder;
  from.time = modificationTime;
  from.meshes = importMeshes;
  from.lights = importLights;
  from.cameras = importCameras;
  from.fullScene = fullScene;
  from.unitsChecked = unitsChecked;
  return from;
}

void ExternalSceneObject::restoreLoadedFrom(const LoadedFrom& p_from) {
  path = p_from.path;
  m_pathFolder = p_from.folder;
  modificationTime = p_from.time;
  importMeshes = p_from.meshes;
  importLights = p_from.lights;
  importCameras = p_from.cameras;
  fullScene = p_from.fullScene;
  unitsChecked = p_from.unitsChecked;
}

void ExternalSceneObject::read(Serializer& p_serializer) {
  if (p_serializer.context != STREAM_PROPERTIES) {
    readStored(p_serializer);
    return;
  }
  // Settings pasted from another reference. Another file or other import options load the
  // children again, as changing them in the panel does: the reference otherwise named a file
  // its children did not come from, and the next change of that file replaced them. The file
  // time is the one of this reference's own load.
  const LoadedFrom before = loadedFrom();
  readStored(p_serializer);
  const LoadedFrom pasted = loadedFrom();
  const bool sameFile = pathMakeAbsolute(before.path.c_str(), before.folder.c_str()) ==
                        pathMakeAbsolute(pasted.path.c_str(), pasted.folder.c_str());
  if (sameFile && before.meshes == pasted.meshes && before.lights == pasted.lights &&
      before.cameras == pasted.cameras && before.fullScene == pasted.fullScene &&
      before.unitsChecked == pasted.unitsChecked) {
    modificationTime = before.time;
    return;
  }
  // A file that cannot be loaded leaves the reference with the file and options it has.
  if (!reload()) restoreLoadedFrom(before);
}

void ExternalSceneObject::readStored(Serializer& p_serializer) {
  SceneObject::read(p_serializer);
  bool hasAnims = false;
  bool unitsStored = false;
  {
    Serializer::ReadBlock block("ExternSO", p_serializer);
    if (block.found()) {
      block.readBlockString("path", &path);
      m_pathFolder = getResourceFolder();
      // A model in the folder read against is named relative to it again, as one loaded from
      // a scene file in that folder is.
      if (p_serializer.context == STREAM_UNDO_SNAPSHOT && !m_pathFolder.empty() && isAbsolutePath(path.c_str())) {
        const std::string relative = pathMakeRelative(path.c_str(), m_pathFolder.c_str());
        if (!isAbsolutePath(relative.c_str()) && relative.compare(0, 3, "../") != 0) path = relative;
      }
      block.readBlockBool("reload", &autoReload);
      block.readBlockBool("repxfrms", &replaceTransformsOnReload);
      block.readBlockBool("rlmesh", &importMeshes);
      block.readBlockBool("rtreload", &rtReload);
      block.readBlockBool("rllight", &importLights);
      block.readBlockBool("rlcam", &importCameras);
      block.readBlockBool("rlmat", &importMaterials);
      block.readBlockBool("fullscen", &fullScene);
      if (block.findField("modt")) {
        // A field of another size is reported by the read and its bytes still taken.
        int64_t stored = 0;
        block.readBlockI64("modt", &stored);
        modificationTime = stored;
      }
      block.readBlockBool("hasAnims", &hasAnims);
      unitsStored = block.findField("unitfckd") != nullptr;
      block.readBlockBool("unitfckd", &unitsChecked);
    }
  }
  const int32_t version = scene ? scene->appVersion : 0;
  if (!unitsStored && version >= kFirstLegacyUnitsVersion && version <= kLastLegacyUnitsVersion) unitsChecked = false;

  // A file moved with its scene is looked for in the search folders; the stored path is the
  // user's own and is used as it stands otherwise. A relative path is also looked for as it is
  // stored: an autosave's paths are relative to the folder of the scene it was made from (a
  // search folder), not to the autosave folder it is read from.
  if (p_serializer.context == STREAM_SCENE_FILE && !path.empty()) {
    std::string located = pathMakeAbsolute(path.c_str());
    const int32_t found = locateFile(located, modelFileTypes(), preferences().browseForMissingMeshes,
                                     isAbsolutePath(path.c_str()) ? nullptr : path.c_str());
    if (found == LOCATE_FOUND_ELSEWHERE) path = located;
    else if (found == LOCATE_NOT_FOUND && !isFileReadable(located.c_str()))
      logWarning("ExternalSceneObject::read - cannot find external model file '%s'", located.c_str());
  }

  if (!hasAnims) return;
  AnimationSet& set = getAnimationSet();
  set.read(p_serializer, stasisKey());
  ExternalModelLoader* loader = externalModelLoader();
  const std::string absolute = pathMakeAbsolute(path.c_str());
  const ExternalModelLoader::Options options = loadOptions(nullptr, true);
  if (set.hasImportedAnimations()) {
    if (!pathHasFileType(path.c_str(), FileTypeSet(uint8_t(FILE_TYPE_ABC))) || set.importedSet.deformerCount() == 0)
      return;
    if (!loader || !loader->bindAlembicResource(absolute, options, set)) {
      logWarning(
          "ExternalSceneObject::read - Warning: Animated set references alembic resource - file %s was not loaed",
          absolute.c_str());
    }
    return;
  }
  if (loader && loader->loadAnimationData(absolute, options, set))
    modificationTime = int64_t(getFileModificationTime(absolute.c_str()));
}

void ExternalSceneObject::readFinalize() {
  if (!m_animationSet.hasImportedAnimations() || !scene) return;
  if (scene->appVersion < kSkinTangentsVersion) refreshSkinnedTangents();
  if (scene->appVersion <= kLastUnposedVersion) scene->poseSubtreeAtTime(*this, scene->timeline.getCurrentTime());
}

void ExternalSceneObject::refreshSkinnedTangents() {
  ImportedAnimationSet& set = m_animationSet.importedSet;
  std::vector<SceneObject*> stack{this};
  while (!stack.empty()) {
    SceneObject* object = stack.back();
    stack.pop_back();
    for (const SmartReference<SceneObject>& child : object->getChildren()) stack.push_back(child.get());
    if (object->getTypeCode() != fourCC("MSHO") || !object->getAnimator()) continue;
    auto* meshObject = static_cast<MeshSceneObject*>(object);
    auto* skeleton = static_cast<AnimationDeformerSkeleton*>(
        set.findAnimationDeformer(object->getAnimator()->partIndex, DEFORMER_SKELETON));
    const MeshSubdivisionDescriptor* sd = meshObject->subdivision.get();
    const Mesh* mesh = sd && sd->enabled && sd->baseMesh ? sd->baseMesh.get() : meshObject->mesh.get();
    if (!skeleton || skeleton->rigid || !mesh || mesh->numVertices() != skeleton->vertexCount) continue;
    const size_t floats = size_t(skeleton->vertexCount) * 3;
    if (mesh->components(MESH_ATTR_TANGENT) == 3 && skeleton->restTangents.size() >= floats)
      std::memcpy(skeleton->restTangents.data(), mesh->attribute(MESH_ATTR_TANGENT), floats * sizeof(float));
    if (mesh->components(MESH_ATTR_BITANGENT) == 3 && skeleton->restBitangents.size() >= floats)
      std::memcpy(skeleton->restBitangents.data(), mesh->attribute(MESH_ATTR_BITANGENT), floats * sizeof(float));
  }
}

}  // namespace orvo
