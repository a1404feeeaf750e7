#include "scene/camerasceneobject.h"

#include <cmath>

#include "core/serializer.h"
#include "scene/scene.h"

namespace orvo {

bool CameraSceneObject::write(Serializer& p_serializer) {
  bool ok = SceneObject::write(p_serializer);
  Serializer::WriteBlock block("CamSO", p_serializer);
  return block.finish() && ok;
}

void CameraSceneObject::read(Serializer& p_serializer) {
  SceneObject::read(p_serializer);
  Serializer::ReadBlock block("CamSO", p_serializer);
}

void CameraSceneObject::setTarget(SceneObject* p_target, bool p_flag) {
  target = p_target;
  targetUid = p_target ? p_target->uid : 0;
  targetFlag = p_flag;
}

void CameraSceneObject::updateTarget() {
  // A target that left the scene is looked up again by its id (it may have been re-created by
  // an undo step); none found clears the link.
  if (targetUid && scene && (!target || !scene->containsObject(target.get()))) {
    target = scene->findObjectById(targetUid);
    if (!target) targetUid = 0;
  }
  if (!aimAtTarget || !target) return;
  matrix world = getWorldTransform();
  const matrix aim = target->getWorldTransform();
  float back[3] = {world.m[12] - aim.m[12], world.m[13] - aim.m[13], world.m[14] - aim.m[14]};
  const float length = std::sqrt(back[0] * back[0] + back[1] * back[1] + back[2] * back[2]);
  if (!(length > 1e-6f)) return;
  for (float& v : back) v /= length;
  // right = up(0, 1, 0) x back; straight up or down falls back to the X axis.
  float right[3] = {back[2], 0.0f, -back[0]};
  float rightLength = std::sqrt(right[0] * right[0] + right[2] * right[2]);
  if (rightLength < 1e-6f) {
    right[0] = 1.0f;
    right[2] = 0.0f;
    rightLength = 1.0f;
  }
  for (float& v : right) v /= rightLength;
  const float up[3] = {back[1] * right[2] - back[2] * right[1], back[2] * right[0] - back[0] * right[2],
                       back[0] * right[1] - back[1] * right[0]};
  for (int i = 0; i < 3; ++i) {
    world.m[i] = right[i];
    world.m[4 + i] = up[i];
    world.m[8 + i] = back[i];
  }
  setWorldTransform(world);
}

}  // namespace orvo
