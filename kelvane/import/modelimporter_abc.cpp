// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ModelImporter::readStreamABC: an Alembic archive as scene objects under one group, through the
// process-wide table of open archives (import/alembic/alembicreader.h). The archive is read
// again when it was open already.
#include <cmath>
#include <string>
#include <vector>

#include "anim/animationset.h"
#include "core/log.h"
#include "core/logconsole.h"
#include "core/matrix.h"
#include "core/path.h"
#include "import/alembic/alembicreader.h"
#include "import/importedobjects.h"
#include "import/modelimporter.h"
#include "mesh/mesh.h"
#include "scene/externalsceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/sceneobject.h"
#include "scene/sceneposing.h"

namespace orvo {

namespace {

// Says why an archive gave no object: what its nodes are, none of them a mesh with data.
void reportNothingImported(const AlembicReader& p_reader, const char* p_path) {
  uint32_t meshes = 0, transforms = 0, cameras = 0, lights = 0, untyped = 0;
  for (uint32_t i = 1; i < p_reader.nodeCount(); ++i) {
    const AlembicNode& n = *p_reader.node(i);
    if (n.isMesh || n.isSubD) ++meshes;
    else if (n.isXform) ++transforms;
    else if (n.isCamera) ++cameras;
    else if (n.isLight) ++lights;
    else if (!n.isFaceSet) ++untyped;
  }
  if (p_reader.nodeCount() <= 1) {
    logError("nothing imported from %s: the archive holds no objects", p_path);
    return;
  }
  if (meshes > 0) {
    logError("nothing imported from %s: none of its meshes holds usable mesh data", p_path);
    return;
  }
  std::string kinds;
  auto add = [&kinds](uint32_t p_count, const char* p_one, const char* p_many) {
    if (p_count == 0) return;
    if (!kinds.empty()) kinds += ", ";
    kinds += std::to_string(p_count) + " " + (p_count == 1 ? p_one : p_many);
  };
  add(untyped, "untyped object", "untyped objects");
  add(transforms, "transform", "transforms");
  add(cameras, "camera", "cameras");
  add(lights, "light", "lights");
  if (kinds.empty()) kinds = "face sets";
  logError("nothing imported from %s: the archive holds no meshes, only %s", p_path, kinds.c_str());
}

}  // namespace

SmartReference<SceneObject> ModelImporter::readStreamABC(const char* p_path, ModelLoadOptions p_options) {
  if (readerForPath(p_path) != ModelReader::Abc) return nullptr;
  SmartReference<SceneObject> group = makeImportGroup(p_path, p_options);
  p_options.target = nullptr;
  ExternalSceneObject* external = findExternalSceneObject(*group);
  AnimationSet* animationSet = external ? &external->getAnimationSet() : nullptr;

  const std::string absolute = pathMakeAbsolute(p_path);
  AlembicReader* reader = AlembicReader::getAlembicResource(absolute.c_str(), true);
  if (!reader) {
    // The archive reader said why; this names the step for the debug log.
    logDebug("ModelLoader::readStreamABC - Error opening file %s", absolute.c_str());
    return nullptr;
  }
  ImportedAnimationSet* set = animationSet ? &animationSet->importedSet : nullptr;
  const bool animated = reader->duration > 0.0f && p_options.importAnimation && set &&
                        reader->importAnimations(*set, p_options);

  std::vector<SmartReference<SceneObject>> made(reader->nodeCount());
  for (uint32_t i = 0; i < reader->nodeCount(); ++i) {
    const int32_t parent = reader->node(i)->parentIndex;
    SmartReference<SceneObject> under =
        (i > 0 && parent >= 0 && uint32_t(parent) < made.size() && made[size_t(parent)]) ? made[size_t(parent)] : group;
    made[i] = reader->createNodeSceneObject(i, under, p_options, animated ? set : nullptr);
  }
  bool madeAny = false;
  for (const SmartReference<SceneObject>& object : made) madeAny |= bool(object);
  if (!madeAny) reportNothingImported(*reader, p_path);
  // Without imported animation each object stands where the archive puts its node at the start
  // (translations in scene units); with it, the animation places them.
  const float factor = alembicImportScale(p_options);
  const float at = reader->startTime > 0.0f ? reader->startTime : 0.0f;
  for (uint32_t i = 0; i < made.size(); ++i) {
    if (!made[i]) continue;
    if (animated) {
      if (made[i]->getAnimator()) made[i]->getAnimator()->setModelAnimationPart(i);
      continue;
    }
    matrix world = matrix::identity();
    if (reader->getWorldTransformAtTime(int32_t(i), at, world.m)) {
      for (int k = 12; k < 15; ++k) world.m[k] *= factor;
    } else {
      world = matrix::identity();
    }
    made[i]->setWorldTransform(world);
    bakeUnplacedTransform(*made[i], world);
  }
  if (animated && group->getAnimator()) group->getAnimator()->setModelAnimationPart(0);
  if (animationSet) {
    animationSet->fromAlembic = true;
    set->vertexCacheSource = reader;
  }
  return group;
}

}  // namespace orvo
