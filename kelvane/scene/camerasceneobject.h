// CameraSceneObject (CAMO): a camera in the scene.
//
// STAND-IN: the least the scene needs until the camera subsystem builds the real object: a
// transform object whose sub-state is kept by the camera history (skipsSubState false), whose
// view matrix is its world matrix, with a target object and an empty "CamSO" block. Lens,
// depth of field, post settings and the panel come with the camera subsystem. The vertical
// field of view and focal length are kept as plain values (focal length follows the field of
// view through a 24 mm frame height when the camera is posed); updateTarget keeps the target
// link and, while aiming is on, turns the camera towards the target's world position.
#pragma once

#include "scene/transformsceneobject.h"

namespace orvo {

class CameraSceneObject : public TransformSceneObject {
 public:
  explicit CameraSceneObject(Scene* p_scene) : TransformSceneObject(p_scene) {}

  uint32_t getTypeCode() const override { return fourCC("CAMO"); }
  bool skipsSubState() const override { return false; }
  bool write(Serializer& p_serializer) override;
  void read(Serializer& p_serializer) override;

  matrix getViewMatrix() { return getWorldTransform(); }
  // Sets or clears (null) the object the camera looks at; the flag is kept for the camera
  // subsystem's own use of it.
  void setTarget(SceneObject* p_target, bool p_flag);
  SceneObject* getTarget() const { return target.get(); }
  // Re-finds a lost target by its id; when aiming is on, turns the camera towards the
  // target's world position, keeping its own position.
  void updateTarget();

  float fieldOfView = 45.0f;  // vertical, degrees
  float focalLength = 28.9705627f;  // millimetres
  bool aimAtTarget = false;

 private:
  SmartReference<SceneObject> target;
  bool targetFlag = false;
  uint64_t targetUid = 0;
};

}  // namespace orvo
