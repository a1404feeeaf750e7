#include "scene/externalsceneobject.h"

#include "anim/sceneobjectanimator.h"
#include "scene/sceneposing.h"

namespace orvo {

ExternalSceneObject::ExternalSceneObject(Scene* p_scene) : TransformSceneObject(p_scene) {
  if (animator) m_animationSet.registerModelProperties(*animator);
}

ExternalSceneObject::~ExternalSceneObject() {
  // The properties bound to the set are destroyed with the animator's property set; they must
  // not outlive the set's storage.
  if (AnimatedPropertySet* set = animator ? animator->propertySet.get() : nullptr) {
    for (const char* name : {"CurrentAnimation", "AnimationProgress", "PlaybackSpeed"})
      if (AnimatedProperty* property = set->findAnimatedProperty(name, nullptr, true)) set->removeProperty(property);
  }
  m_animationSet.owner = nullptr;
}

AnimationSet& ExternalSceneObject::getAnimationSet() {
  m_animationSet.sceneFrameRate = sceneFrameRate(scene);
  return m_animationSet;
}

}  // namespace orvo
