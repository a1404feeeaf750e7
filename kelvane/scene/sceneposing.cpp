#include "scene/sceneposing.h"

#include <cmath>
#include <cstring>

#include "anim/animatedpropertyset.h"
#include "anim/importedobjectanimation.h"
#include "anim/sceneobjectanimator.h"
#include "core/log.h"
#include "scene/camerasceneobject.h"
#include "scene/fourcc.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/skyboxsceneobject.h"
#include "scene/turntablesceneobject.h"

namespace orvo {

namespace {

// The nine transform properties bound to the XForm, in registration order.
const char* const kTransformProperties[9] = {"Translation X", "Translation Y", "Translation Z",
                                             "Rotation X",    "Rotation Y",    "Rotation Z",
                                             "Scale X",       "Scale Y",       "Scale Z"};

// The XForm's nine animated values in the order of kTransformProperties.
void transformValues(XForm& r_xform, float* r_values[9]) {
  for (int i = 0; i < 3; ++i) {
    r_values[i] = &r_xform.translation[i];
    r_values[3 + i] = &r_xform.rotation[i];
    r_values[6 + i] = &r_xform.scale[i];
  }
}

// Each channel with keys takes its keyed value at the frame; the others keep theirs.
void evaluateTransformChannels(AnimatedPropertySet* p_set, XForm& r_xform, float p_frame) {
  if (!p_set) return;
  float* values[9];
  transformValues(r_xform, values);
  for (int i = 0; i < 9; ++i) {
    AnimatedProperty* property = p_set->findAnimatedProperty(kTransformProperties[i], nullptr, true);
    double value = 0.0;
    if (property && property->keys.evaluate(p_frame, value)) *values[i] = float(value);
  }
}

// An imported camera's animated focal length sets the field of view; every camera then keeps
// its focal length in step with the field of view.
void poseCamera(CameraSceneObject& r_camera, float p_seconds) {
  const SceneObjectAnimator* animator = r_camera.getAnimator();
  if (animator && animator->hasModelAnimation) {
    if (AnimatedProperty* focal = findFocalLengthProperty(r_camera)) {
      const float clipTime = getModelAnimationTime(r_camera, p_seconds);
      // The keys lie on the clip's own frames, as the node's other imported channels do; the
      // scene's frame rate would play the lens faster or slower than the camera's motion.
      const ImportedObjectAnimation* track = getImportedObjectAnimation(r_camera);
      const float clipRate = track && std::isfinite(track->fps) && track->fps > 0.0f ? track->fps
                                                                                      : sceneFrameRate(r_camera.getScene());
      double value = 0.0;
      if (!focal->keys.evaluate(clipTime * clipRate, value)) value = focal->get();
      // A focal length of zero or below has no field of view; the camera keeps its own.
      if (value > 0.0 && std::isfinite(value)) r_camera.view.fieldOfView = fieldOfViewForFocalLength(float(value));
    }
  }
  r_camera.focalLength = focalLengthForFieldOfView(r_camera.view.fieldOfView);
}

}  // namespace

float sceneFrameRate(const Scene* p_scene) {
  const float rate = p_scene ? p_scene->timeline.fps : 30.0f;
  if (std::isfinite(rate) && rate > 0.0f) return rate;
  static float s_lastWarned = 30.0f;
  if (std::memcmp(&s_lastWarned, &rate, sizeof rate) != 0) {
    s_lastWarned = rate;
    logWarning("WARNING: the scene's frame rate %g is not usable; 30 frames per second are used\n", double(rate));
  }
  return 30.0f;
}

uint32_t frameAtTime(double p_seconds, float p_framesPerSecond) {
  const double frames = p_seconds * double(p_framesPerSecond);
  if (!(frames > 0.0)) return 0;  // negative and NaN
  if (frames >= 4294967295.0) return 0xFFFFFFFFu;
  const double whole = std::floor(frames);
  const double rounded = frames - whole > 0.5 ? whole + 1.0 : whole;
  return rounded >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(rounded);
}

float focalLengthForFieldOfView(float p_degrees) {
  return 24.0f / (2.0f * std::tan(p_degrees * 0.017453292f * 0.5f));
}

float fieldOfViewForFocalLength(float p_millimetres) {
  return 2.0f * std::atan(24.0f / (2.0f * p_millimetres)) * 57.2957763671875f;
}

float currentPoseTime(const SceneObject& p_object) {
  const SceneObjectAnimator* animator = p_object.getAnimator();
  if (animator && animator->lastTime >= 0.0f) return animator->lastTime;
  const Scene* scene = p_object.getScene();
  return scene ? scene->timeline.getCurrentTime() : 0.0f;
}

void applyAtTime(SceneObject& r_object, float p_seconds, bool p_force) {
  SmartReference<SceneObject> keep(&r_object);  // hidden changes may reach the owner's parent
  SceneObjectAnimator* animator = r_object.getAnimator();
  if (!animator) return;
  if (!p_force && animator->lastTime == p_seconds) return;
  animator->lastTime = p_seconds;
  bool meshDeformed = false;
  if (animator->hasModelAnimation) applyExternalAnimationData(r_object, p_seconds, meshDeformed);
  else r_object.setAnimationHidden(false);
  if (AnimatedPropertySet* set = animator->getPropertySet())
    set->applyAtFrame(Timeline::framePosition(p_seconds, sceneFrameRate(r_object.getScene())));

  const uint32_t code = r_object.getTypeCode();
  if (code == fourCC("SKYO")) {
    static_cast<SkyBoxSceneObject&>(r_object).activate();
  } else if (code == fourCC("TTBL")) {
    static_cast<TurntableSceneObject&>(r_object).spinAtTime(p_seconds);
  } else if (code == fourCC("CAMO")) {
    poseCamera(static_cast<CameraSceneObject&>(r_object), p_seconds);
  } else if (code == fourCC("MSHO") && meshDeformed) {
    updateSubMeshMaterialModifiers(r_object.getScene(), static_cast<MeshSceneObject*>(&r_object), &r_object);
  }

  // The hidden flag follows the animated visibility; setHidden resets both visibility flags.
  // The imported animation's own hiding (a part scaled to zero) is no part of that flag.
  if (animator->visible == r_object.isHiddenForAnimation()) r_object.setHidden(!animator->visible, true);
  r_object.transform.getMatrix();
  r_object.propagateTransformChanged();
}

matrix getLocalTransformAtTime(SceneObject& r_object, float p_seconds) {
  if (r_object.getTypeCode() == fourCC("TTBL")) {
    matrix local = r_object.transform.getMatrix();
    setRotationAboutAxis(local, static_cast<TurntableSceneObject&>(r_object).spinAngleAt(p_seconds), 1);
    return local;
  }
  XForm xform = r_object.transform;
  evaluateTransformChannels(r_object.getPropertySet(), xform,
                            Timeline::framePosition(p_seconds, sceneFrameRate(r_object.getScene())));
  return xform.getMatrix();
}

matrix getLocalTransformAtTime(SceneObject& r_object, const matrix& p_local, float p_seconds) {
  XForm xform = r_object.transform;
  xform.setMatrix(p_local);
  evaluateTransformChannels(r_object.getPropertySet(), xform,
                            Timeline::framePosition(p_seconds, sceneFrameRate(r_object.getScene())));
  matrix result = xform.getMatrix();
  if (r_object.getTypeCode() == fourCC("TTBL"))
    setRotationAboutAxis(result, static_cast<TurntableSceneObject&>(r_object).spinAngleAt(p_seconds), 1);
  return result;
}

matrix getWorldTransformAtTime(SceneObject& r_object, float p_seconds) {
  matrix world = getLocalTransformAtTime(r_object, p_seconds);
  const SceneObjectAnimator* animator = r_object.getAnimator();
  if (animator && animator->hasModelAnimation && animator->partIndex != 0)
    world = applyThen(world, getAnimatedLocalTransformAtTime(r_object, p_seconds));
  for (SceneObject* at = r_object.getParent(); at; at = at->getParent()) {
    world = applyThen(world, getLocalTransformAtTime(*at, p_seconds));
    if (at->isAnimationDriven()) world = applyThen(world, getAnimatedLocalTransformAtTime(*at, p_seconds));
  }
  return world;
}

}  // namespace orvo
