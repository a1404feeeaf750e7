// SceneObjectAnimator: the animation side of one scene object.
//
// Every scene object creates one animator in its constructor and keeps it for its life. The
// animator owns the object's AnimatedPropertySet (root group "Editable Properties", first
// property "Visible"), carries the object's animated visibility, its link to the imported
// model animation (hasModelAnimation, partIndex) and the time it was last posed at.
//
// This unit holds the animator's data: construction, the visibility flags and their resets,
// the model-animation link, visibility-animation queries and the scene-file blocks:
//   "AnimCtl"  fbxLoad (1 byte, hasModelAnimation), anmPrtID (u32, partIndex)
//   followed by the root property group's blocks.
// The animator reaches its owner only through AnimatorOwner, so that this library stays free
// of the scene library.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "anim/animatedpropertyset.h"
#include "core/matrix.h"
#include "core/smartreference.h"

namespace orvo {

class AnimatorOwner;
class Serializer;

class SceneObjectAnimator : public SmartReferenceObject {
 public:
  // Builds the property set with its root group and registers "Visible". A null owner is
  // allowed (visible then starts true).
  explicit SceneObjectAnimator(AnimatorOwner* p_owner);
  ~SceneObjectAnimator() override;

  virtual bool write(Serializer& p_serializer) const;
  // Reads "AnimCtl" and then the root group; without the block nothing is read.
  virtual void read(Serializer& p_serializer);

  // The owner's effective hidden state changed: visible and visibleDefault follow it.
  void onHiddenChanged(bool p_hidden);
  // visible = visibleDefault = not the owner's hidden flag.
  void syncVisibility();
  void setModelAnimationPart(uint32_t p_partIndex);
  // True when "Visible" holds more than one value among its keys inside the timeline's
  // selected range, when an ancestor's animator answers true, or when visible differs from
  // visibleDefault.
  bool hasVisibilityAnimation() const;

  float getLastTime() const { return lastTime; }
  bool getHasModelAnimation() const { return hasModelAnimation; }
  uint32_t getPartIndex() const { return partIndex; }
  AnimatedPropertySet* getPropertySet() const { return propertySet.get(); }
  AnimatorOwner* getOwner() const { return owner; }

  AnimatorOwner* owner = nullptr;  // not counted; cleared by the destructor
  // The node's matrix from the imported animation at lastTime; identity until posed.
  matrix animationTransform = matrix::identity();
  SmartReference<AnimatedPropertySet> propertySet;
  bool hasModelAnimation = false;  // a part of an imported model following its animation
  uint32_t partIndex = 0;          // the node's index in each imported animation of the model
  float lastTime = -1.0f;          // seconds; -1 means never posed
  bool visible = true;             // bound to the property "Visible"
  bool visibleDefault = true;
};

}  // namespace orvo
