// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ModelImporter::readStreamFBX: an FBX file as scene objects under one group, through our own
// FBX reader (import/fbx/). The group comes back, empty when the file could not be read.
#include <string>
#include <vector>

#include "anim/animationset.h"
#include "anim/sceneobjectanimator.h"
#include "core/log.h"
#include "core/logconsole.h"
#include "core/path.h"
#include "import/fbx/fbxreader.h"
#include "import/importedobjects.h"
#include "import/modelimporter.h"
#include "scene/externalsceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/sceneobject.h"
#include "scene/sceneposing.h"
#include "resource/resourcefolderscope.h"

namespace orvo {

SmartReference<SceneObject> ModelImporter::readStreamFBX(const char* p_path, ModelLoadOptions p_options) {
  SmartReference<SceneObject> group = makeImportGroup(p_path, p_options);
  p_options.target = nullptr;
  const std::string absolute = pathMakeAbsolute(p_path);
  if (!isFileReadable(absolute.c_str())) return group;

  FBXReader reader;
  if (!reader.importFile(absolute.c_str())) {
    // The reader said why; these name the steps for the debug log.
    logDebug("FBXReader::loadFBXStream - Can't load fbx scene from file %s\n", p_path);
    logDebug("ModelLoader::readStreamFBX - Error opening file %s", absolute.c_str());
    return group;
  }
  reader.importScale = reader.computeImportScale(p_options);
  reader.collectNodes();
  {
    // Texture names of the file's materials are found beside the file.
    ResourceFolderScope folder(pathFolder(absolute.c_str()));
    reader.convertMeshes(p_options);
  }

  // Animation goes to the external model above the group, when there is one: every stack
  // becomes a clip of its set, and the objects follow their nodes in it.
  ExternalSceneObject* model = findExternalSceneObject(*group);
  ImportedAnimationSet* animation = nullptr;
  if (model && p_options.importAnimation && reader.animationStackCount() > 0) {
    AnimationSet& set = model->getAnimationSet();
    if (reader.importAnimationData(set.importedSet)) {
      animation = &set.importedSet;
      set.currentAnimation = 0;
    } else {
      set.importedSet.clear();
    }
  }

  // One object per node record under its parent's object (or the group), placed at the node's
  // world matrix (or driven by its node's animation) and hidden as the file says unless hidden
  // objects are kept visible.
  std::vector<SceneObject*> made(reader.nodeCount(), nullptr);
  std::vector<SmartReference<SceneObject>> keep;
  for (uint32_t i = 1; i < reader.nodeCount(); ++i) {
    const FBXNodeRecord* record = reader.getNodeRecord(i);
    SceneObject* parent = made[record->parentIndex] ? made[record->parentIndex] : group.get();
    SmartReference<SceneObject> object = reader.createSceneObject(i, parent, p_options);
    if (!object) continue;
    made[i] = object.get();
    keep.push_back(object);
    if (!p_options.showHiddenObjects && !reader.isNodeVisible(i)) object->setHidden(true, true);
    if (animation) {
      if (SceneObjectAnimator* animator = object->getAnimator()) animator->setModelAnimationPart(i);
      if (object->getTypeCode() == fourCC("MSHO"))
        reader.prepareDeformedMesh(i, static_cast<MeshSceneObject&>(*object), *animation);
      continue;
    }
    matrix world;
    if (!reader.getNodeWorldMatrix(i, world)) continue;
    object->setWorldTransform(world);
    // A node turned under a non-uniformly scaled parent shears, which its object cannot hold:
    // the rest goes into its mesh, as Blender and the FBX SDK place its points.
    bakeUnplacedTransform(*object, world);
  }
  return group;
}

}  // namespace orvo
