// MaterialAnimator: the animation side of one material.
//
// Every material resource owns one animator. Its AnimatedPropertySet has the root group
// "Editable Properties"; under it the material registers one group per shading subroutine
// with animatable fields, each property bound to the field's value storage.
//
// This unit holds the animator's data: construction and the scene-file blocks
//   "MatAnim" (no fields), followed by the root property group's blocks.
// Keeping the tree in step with the material's subroutines and applying the timeline belong
// to the material library, which reaches the set through getPropertySet().
//
// Main thread only.
#pragma once

#include "anim/animatedpropertyset.h"
#include "core/smartreference.h"

namespace orvo {

class MaterialResource;
class Serializer;

class MaterialAnimator : public SmartReferenceObject {
 public:
  explicit MaterialAnimator(MaterialResource* p_material);
  ~MaterialAnimator() override;

  virtual bool write(Serializer& p_serializer) const;
  // Reads the root group after "MatAnim"; without the block nothing happens.
  virtual void read(Serializer& p_serializer);

  AnimatedPropertySet* getPropertySet() const { return properties.get(); }
  MaterialResource* getMaterial() const { return material; }

  MaterialResource* material = nullptr;  // the owning material; not counted, cleared by the destructor
  SmartReference<AnimatedPropertySet> properties;
  float lastTime = -1.0f;  // the time last applied, seconds
};

}  // namespace orvo
