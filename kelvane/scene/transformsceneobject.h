// TransformSceneObject: the kind of scene object the user places. It exposes its transform as
// nine animatable properties (group "Transform": translation, rotation in degrees, scale) and
// carries the transformable flag. Cameras, lights, meshes, references, turntables, shadow
// catchers and groups derive from it. GroupSceneObject (GRPO) adds nothing of its own.
//
// The property drawer itself is built by the object panels' library (registered builders,
// scene/objectpanelbuilders.h); the change handling of its rows is here so that every editor
// of the values (panel, scripts, tools) keeps the object consistent.
#pragma once

#include "scene/fourcc.h"
#include "scene/sceneobject.h"

namespace orvo {

class TransformSceneObject : public SceneObject {
 public:
  explicit TransformSceneObject(Scene* p_scene);

  void transformChanged() override {}
  // The builder registered for the type code, else the "Transform" drawer's builder.
  void placeGUIDrawer(AutoWindow& r_panel) override;

  // After an edit of the position, scale or rotation values (already written).
  void transformValuesEdited();
  // After an edit of the pivot values (already written): the object stays in place, the
  // translation absorbs the change.
  void pivotEdited();

  // Translation, rotation (degrees) and scale from three floats, each followed by the
  // transform-changed notification of the subtree; the getters give four floats (w 1 for the
  // translation, 0 for rotation and scale).
  void setTranslation(const float (&p_value)[3]);
  void setRotation(const float (&p_value)[3]);
  void setScale(const float (&p_value)[3]);
  Vector4 getTranslation() const;
  Vector4 getRotation() const;
  Vector4 getScale() const;
};

class GroupSceneObject : public TransformSceneObject {
 public:
  explicit GroupSceneObject(Scene* p_scene) : TransformSceneObject(p_scene) {}
  uint32_t getTypeCode() const override { return fourCC("GRPO"); }
  bool undoSummary(UndoSummary& r_summary) const override;
};

}  // namespace orvo
