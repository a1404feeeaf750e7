#include "scene/camerasceneobject.h"

#include "core/serializer.h"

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
  targetFlag = p_flag;
}

}  // namespace orvo
