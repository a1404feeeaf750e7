// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/transformpanelcallbacks.h"

#include <vector>

#include "scene/camerasceneobject.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/transformsceneobject.h"

namespace orvo {

// Passes a value the panel has already written on to what depends on it. A TransformSceneObject
// handles field and pivot edits itself; another object gets a plain propagation for a field and
// nothing for a pivot. The camera target toggle walks the scene's cameras instead.
void onTransformFieldEdited(SceneObject* p_object) {
  if (!p_object) return;
  if (auto* placed = dynamic_cast<TransformSceneObject*>(p_object)) {
    placed->transformValuesEdited();
    return;
  }
  p_object->transform.getMatrix();
  p_object->propagateTransformChanged();
}

void onPivotEdited(SceneObject* p_object) {
  if (auto* placed = dynamic_cast<TransformSceneObject*>(p_object)) placed->pivotEdited();
}

void onCameraTargetToggled(SceneObject* p_object) {
  if (!p_object || !p_object->getScene()) return;
  std::vector<SmartReference<SceneObject>> cameras;
  p_object->getScene()->collectObjectsOfType(cameras, fourCC("CAMO"));
  for (const SmartReference<SceneObject>& object : cameras) {
    auto* camera = dynamic_cast<CameraSceneObject*>(object.get());
    if (!camera) continue;
    // A camera aimed at another object fails both tests while the box is off, so it keeps its
    // target.
    if (camera->getLookAtTarget().get() == p_object && !p_object->setCameraTarget)
      camera->setLookAtTarget(nullptr, false);
    else if (p_object->setCameraTarget)
      camera->setLookAtTarget(p_object, false);
  }
}

}  // namespace orvo
