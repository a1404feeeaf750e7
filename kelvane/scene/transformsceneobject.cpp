/*
 * Keeps the values of a placed object, its built matrix and its subtree in step, and offers nine
 * of those values for animation. The setters write three floats and end in transformValuesEdited,
 * which rebuilds the matrix before it notifies the subtree. pivotEdited depends on that rebuild:
 * it takes the last built matrix as the placement to keep, so code that writes the values directly
 * has to call transformValuesEdited before the pivot changes.
 */
#include "scene/transformsceneobject.h"

#include <typeinfo>

#include "anim/animatedpropertyset.h"
#include "scene/objectpanelbuilders.h"
#include "scene/sceneposing.h"
#include "scene/undosummary.h"

namespace orvo {

TransformSceneObject::TransformSceneObject(Scene* p_scene) : SceneObject(p_scene) {
  flags |= SOF_TRANSFORMABLE;
  AnimatedPropertySet* set = getPropertySet();
  // Without a property set the object is still transformable but has nothing to animate.
  if (!set) return;
  PropertyGroup* group = set->addPropertyGroup("Transform", nullptr);
  struct Binding {
    const char* name;
    float* value;
  };
  const Binding bindings[9] = {
      {"Translation X", &transform.translation[0]}, {"Translation Y", &transform.translation[1]},
      {"Translation Z", &transform.translation[2]}, {"Rotation X", &transform.rotation[0]},
      {"Rotation Y", &transform.rotation[1]},       {"Rotation Z", &transform.rotation[2]},
      {"Scale X", &transform.scale[0]},             {"Scale Y", &transform.scale[1]},
      {"Scale Z", &transform.scale[2]},
  };
  // The set is given the addresses of the live transform floats, not copies of them.
  for (const Binding& binding : bindings) set->registerAnimatedProperty(binding.name, binding.value, group, nullptr, 0.0f, 0.0f);
}

void TransformSceneObject::transformValuesEdited() {
  // Built now, so that a later pivot edit finds the matrix of the edited values as the one
  // last built and keeps the object where these values put it.
  transform.getMatrix();
  propagateTransformChanged();
}

void TransformSceneObject::placeGUIDrawer(AutoWindow& r_panel) {
  const ObjectPanelBuilder* builder = findObjectPanelBuilder(getTypeCode());
  // A type without a builder of its own shares the common one; with neither registered, nothing is
  // placed.
  if (!builder) builder = findObjectPanelBuilder(kTransformPanelCode);
  if (builder) (*builder)(*this, r_panel);
}

void TransformSceneObject::pivotEdited() {
  // The matrix as last built is still the one from before the edit.
  const matrix before = transform.builtMatrix();
  propagateTransformChanged();
  // before is a copy, so a rebuild during the notification cannot change it; setting it again lets
  // the translation absorb the new pivot.
  setLocalTransform(before);
  const float time = currentPoseTime(*this);
  setLocalTransform(getLocalTransformAtTime(*this, before, time));
}

void TransformSceneObject::setTranslation(const float (&p_value)[3]) {
  for (int i = 0; i < 3; ++i) transform.translation[i] = p_value[i];
  transformValuesEdited();
}

void TransformSceneObject::setRotation(const float (&p_value)[3]) {
  for (int i = 0; i < 3; ++i) transform.rotation[i] = p_value[i];
  transformValuesEdited();
}

void TransformSceneObject::setScale(const float (&p_value)[3]) {
  for (int i = 0; i < 3; ++i) transform.scale[i] = p_value[i];
  transformValuesEdited();
}

Vector4 TransformSceneObject::getTranslation() const {
  return {transform.translation[0], transform.translation[1], transform.translation[2], 1.0f};
}

Vector4 TransformSceneObject::getRotation() const {
  return {transform.rotation[0], transform.rotation[1], transform.rotation[2], 0.0f};
}

Vector4 TransformSceneObject::getScale() const { return {transform.scale[0], transform.scale[1], transform.scale[2], 0.0f}; }

bool GroupSceneObject::undoSummary(UndoSummary& r_summary) const {
  // A subclass inherits this method but may hold values not listed here, so it gets false and
  // nothing is added.
  if (typeid(*this) != typeid(GroupSceneObject)) return false;
  addBaseUndoSummary(r_summary, GroupSceneObject::skipsSubState());
  return true;
}

}  // namespace orvo
