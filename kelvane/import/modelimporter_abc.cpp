// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ModelImporter::readStreamABC: an Alembic archive as scene objects under one group, through the
// process-wide table of open archives (import/alembic/alembicreader.h). The archive is read
// again when it was open already.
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
#include "scene/externalsceneobject.h"
#include "scene/sceneobject.h"
#include "scene/sceneposing.h"

namespace orvo {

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
  }
  if (animated && group->getAnimator()) group->getAnimator()->setModelAnimationPart(0);
  if (animationSet) {
    animationSet->fromAlembic = true;
    set->vertexCacheSource = reader;
  }
  return group;
}

}  // namespace orvo
