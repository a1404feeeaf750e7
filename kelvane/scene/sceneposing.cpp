#include "scene/sceneposing.h"

#include <cstring>

#include "anim/animatedpropertyset.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/turntablesceneobject.h"

namespace orvo {

namespace {

// The nine transform properties bound to the XForm, in registration order.
const char* const kTransformProperties[9] = {"Translation X", "Translation Y", "Translation Z",
                                             "Rotation X",    "Rotation Y",    "Rotation Z",
                                             "Scale X",       "Scale Y",       "Scale Z"};

float frameRateOf(const SceneObject& p_object) {
  const Scene* scene = p_object.getScene();
  return scene && scene->timeline.framesPerSecond > 0.0f ? scene->timeline.framesPerSecond : 30.0f;
}

}  // namespace

float currentPoseTime(const SceneObject& p_object) {
  const SceneObjectAnimator* animator = p_object.getAnimator();
  if (animator && animator->lastTime >= 0.0f) return animator->lastTime;
  const Scene* scene = p_object.getScene();
  return scene ? scene->timeline.getCurrentTime() : 0.0f;
}

void applyAtTime(SceneObject& r_object, float p_seconds, bool p_force) {
  SceneObjectAnimator* animator = r_object.getAnimator();
  if (!animator) return;
  if (!p_force && animator->lastTime == p_seconds) return;
  animator->lastTime = p_seconds;
  bool moved = false;
  if (AnimatedPropertySet* set = animator->getPropertySet()) {
    float before[9];
    std::memcpy(before, r_object.transform.translation, 12);
    std::memcpy(before + 3, r_object.transform.rotation, 12);
    std::memcpy(before + 6, r_object.transform.scale, 12);
    set->applyAtFrame(p_seconds * frameRateOf(r_object));
    moved = std::memcmp(before, r_object.transform.translation, 12) != 0 ||
            std::memcmp(before + 3, r_object.transform.rotation, 12) != 0 ||
            std::memcmp(before + 6, r_object.transform.scale, 12) != 0;
  }
  if (r_object.getTypeCode() == fourCC("TTBL")) {
    static_cast<TurntableSceneObject&>(r_object).spinAtTime(p_seconds);
  } else if (moved) {
    r_object.transform.getMatrix();
    r_object.propagateTransformChanged();
  }
}

matrix getLocalTransformAtTime(SceneObject& r_object, const matrix& p_local, float p_seconds) {
  XForm xform = r_object.transform;
  xform.setMatrix(p_local);
  if (AnimatedPropertySet* set = r_object.getPropertySet()) {
    float* values[9] = {&xform.translation[0], &xform.translation[1], &xform.translation[2],
                        &xform.rotation[0],    &xform.rotation[1],    &xform.rotation[2],
                        &xform.scale[0],       &xform.scale[1],       &xform.scale[2]};
    const float frame = p_seconds * frameRateOf(r_object);
    for (int i = 0; i < 9; ++i) {
      AnimatedProperty* property = set->findAnimatedProperty(kTransformProperties[i], nullptr, true);
      double value = 0.0;
      if (property && property->keys.evaluate(frame, value)) *values[i] = float(value);
    }
  }
  matrix result = xform.getMatrix();
  if (r_object.getTypeCode() == fourCC("TTBL"))
    setRotationAboutAxis(result, static_cast<TurntableSceneObject&>(r_object).spinAngleAt(p_seconds), 1);
  return result;
}

}  // namespace orvo
