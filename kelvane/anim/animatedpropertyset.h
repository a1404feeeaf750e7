// AnimatedPropertySet: the registry of an animatable owner's properties.
//
// Each scene object (through its SceneObjectAnimator) and each material (through its
// MaterialAnimator) owns one set. The set creates and owns its AnimatedProperty objects, keeps
// them in a flat list in registration order, and arranges them in a tree of PropertyGroup
// nodes for the editors. Owners register in their constructor, then read a scene file into
// the built tree; properties a file names but the tree lacks are ignored.
//
// Visiting order of findGroupsByName and findGroupOfProperty: a stack starting with the root;
// pop a group, test it, push its children in list order. The root comes first and below each
// group the children are visited from the last to the first, each subtree whole.
//
// The set-wide keyframe operations (playback, keying, retiming, cropping, copying between
// sets, property paths) act on every property at once; they are implemented in
// animatedpropertysetops.cpp.
//
// Reference counted (the owner holds a SmartReference). Main thread only; not locked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "anim/animatedproperty.h"
#include "anim/propertygroup.h"
#include "core/smartreference.h"

namespace orvo {

class SceneObjectAnimator;

class AnimatedPropertySet : public SmartReferenceObject {
 public:
  AnimatedPropertySet() = default;
  ~AnimatedPropertySet() override;
  AnimatedPropertySet(const AnimatedPropertySet&) = delete;
  AnimatedPropertySet& operator=(const AnimatedPropertySet&) = delete;

  // Registration. Each refuses a name already found (in the group, recursively, or in the
  // whole list without a group) with a logged warning and returns false.
  bool registerAnimatedProperty(const char* p_name, float* p_variable, PropertyGroup* p_group,
                                const char* p_displayName, float p_minimum, float p_maximum);
  bool registerAnimatedProperty(const char* p_name, int32_t* p_variable, PropertyGroup* p_group,
                                const char* p_displayName, int32_t p_maximum);
  bool registerAnimatedProperty(const char* p_name, bool* p_variable, PropertyGroup* p_group,
                                const char* p_displayName);
  // A subgroup named p_name holding "X", "Y", "Z", "W" bound to four consecutive floats, shown
  // as "R", "G", "B", "A" with p_asColour.
  bool registerAnimatedVector(const char* p_name, float* p_fourFloats, PropertyGroup* p_group, bool p_asColour);
  // Takes ownership; appends to the group (the root without one) and to the set's list, and
  // stores the current value as the last value.
  bool addAnimatedProperty(AnimatedProperty* p_property, PropertyGroup* p_group);
  // Takes ownership and appends to the set's list only, in no group.
  void adoptProperty(AnimatedProperty* p_property) { m_properties.push_back(p_property); }
  // A new group under p_parent (the root without one); the first group becomes the root.
  PropertyGroup* addPropertyGroup(const char* p_name, PropertyGroup* p_parent);

  // Lookup.
  uint32_t getAnimatedPropertyCount() const { return uint32_t(m_properties.size()); }
  AnimatedProperty* getAnimatedProperty(uint32_t p_index) const;
  bool containsProperty(const AnimatedProperty* p_property) const;
  AnimatedProperty* findAnimatedProperty(const char* p_name, PropertyGroup* p_group, bool p_recursive) const;
  PropertyGroup* findGroup(const char* p_name, PropertyGroup* p_start) const;
  PropertyGroup* findGroupNth(const char* p_name, uint32_t p_n, PropertyGroup* p_start) const;
  bool findGroupsByName(const char* p_name, std::vector<PropertyGroup*>& r_groups) const;
  PropertyGroup* findGroupOfProperty(const AnimatedProperty* p_property) const;
  PropertyGroup* getRootGroup() const { return m_root; }

  // Removal and replacement.
  bool removePropertyGroup(PropertyGroup* p_group);
  bool removePropertiesFromSetList(PropertyGroup* p_group);
  // Puts p_new in p_old's place (set list and group) with p_old's keys and deletes p_old.
  // When p_old is in no group nothing changes, p_new is deleted and the result is false.
  bool replaceProperty(AnimatedProperty* p_new, AnimatedProperty* p_old);
  bool relinkFloatProperty(AnimatedProperty* p_old, float* p_variable);
  bool relinkBoolProperty(AnimatedProperty* p_old, bool* p_variable);
  // Takes the property out of its group and the set's list and deletes it; false (nothing
  // deleted) when the set does not own it.
  bool removeProperty(AnimatedProperty* p_property);
  bool clearAll();

  // Set-wide keyframe operations.
  bool applyAtFrame(float p_frame);
  void storeLastValues();
  bool setKeysAtFrame(uint32_t p_frame, bool p_force);
  bool updateKeysAtFrame(uint32_t p_frame);
  bool clearAllKeys();
  // Counts adjacent key pairs that land on one frame when retimed by p_scale at p_frameRate.
  bool checkRetimeCollisions(float p_frameRate, double p_scale, uint32_t& r_count) const;
  bool retimeKeyFrames(float p_frameRate, double p_scale, bool p_normalize);
  // Every key to its retimed frame under p_ratio at p_frameRate. Without p_deleteOverlaps the
  // keys keep their order and data (a key landing on or before the previous one goes on the
  // frame after it); with it the keys are set again at their new frames in their old order,
  // so keys landing on one frame become one key (the first's mode and weights, the last's
  // value); every other key keeps its weights.
  bool resampleKeyFrames(float p_frameRate, double p_ratio, bool p_deleteOverlaps);
  // Keys the values at both ends, drops keys outside and moves the rest to start at frame 0.
  // A range with p_first > p_last is refused with a warning.
  bool cropToRange(uint32_t p_first, uint32_t p_last);
  bool copyKeyFramesFromDuplicate(const AnimatedPropertySet* p_source);
  bool mirrorPropertiesInto(AnimatedPropertySet& r_destination) const;
  bool copyAllPropertiesOverRange(AnimatedPropertySet& r_destination, uint32_t p_first, uint32_t p_count,
                                  const SceneObjectAnimator* p_animator);
  bool getPropertyPath(const AnimatedProperty* p_property, std::string& r_path) const;
  bool collectPropertyPaths(const AnimatedPropertySet& p_other, std::vector<std::string>& r_paths) const;

  // Retimed frame of a key under a scale at a frame rate: rounded half down, never below 0,
  // saturating at the largest frame; 0 at a frame rate that is not above 0 or not finite.
  static uint32_t retimedFrame(uint32_t p_frame, float p_frameRate, double p_scale);
  // The property of this set with the same name, display name and occurrence as p_property
  // has in p_set; null when none.
  AnimatedProperty* findMatch(const AnimatedPropertySet& p_set, const AnimatedProperty* p_property) const;

 private:
  void deleteGroupProperties(PropertyGroup* p_group);

  std::vector<AnimatedProperty*> m_properties;  // owned, registration order
  PropertyGroup* m_root = nullptr;              // owned
  // The value storage of properties mirrored into this set that match none of its own: written
  // by their playback and read by nobody.
  float m_mirrorScratch = 0.0f;
};

}  // namespace orvo
