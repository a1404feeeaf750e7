// ExternalSceneObject (EXTO): an imported model placed in the scene.
//
// STAND-IN until the external-reference subsystem lands: the least posing needs of it, namely
// a transform object that owns the model's AnimationSet (its clips, custom ranges and imported
// data) and registers the set's "CurrentAnimation", "AnimationProgress" and "PlaybackSpeed"
// in its animator. The model's parts are its descendants; each part's animator names its node
// in the imported clips. Reference files, reloading, the panel and the scene-file block come
// with the subsystem, so the factory does not make this kind yet.
#pragma once

#include "anim/animationset.h"
#include "scene/transformsceneobject.h"

namespace orvo {

class ExternalSceneObject : public TransformSceneObject {
 public:
  explicit ExternalSceneObject(Scene* p_scene);
  ~ExternalSceneObject() override;

  uint32_t getTypeCode() const override { return fourCC("EXTO"); }

  // The set with the scene's frame rate handed in, as the model does before every use.
  AnimationSet& getAnimationSet();

 private:
  AnimationSet m_animationSet;
};

}  // namespace orvo
