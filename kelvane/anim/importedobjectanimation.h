// ImportedObjectAnimation: the track of one imported object in one clip.
//
// Holds the object's place in the imported hierarchy (parent, node and target indices), its
// imported animated properties (translation, rotation, scale and others such as a camera's
// "Focal Length") in an AnimatedPropertySet with the root group "ImportedAnimationData", the
// local AnimatedTransform linked to the translation, rotation and scale properties, a world
// AnimatedTransform whose frame cache holds the baked world matrix per frame, and the pivot
// data of imported joints ("extended joint").
//
// Packed form: a 176-byte header (version 0, sizes, timing, indices, the six pivot vectors),
// the part name and a zero byte, then per property a 12-byte sub-header (name lengths + 1,
// default mode), the two names with zero bytes and the property's packed form.
// Field form: "ObjAnm", then per property "PropDesc" and the property's own blocks, written as
// one unit (the serializer's flush is held for the whole object).
//
// Owned by its clip. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "anim/animatedpropertyset.h"
#include "anim/animatedtransform.h"

namespace orvo {

class Serializer;

class ImportedObjectAnimation {
 public:
  static constexpr uint32_t kHeaderSize = 176;

  // Kind "Node", part name "NONE", numbers 0 but the deformer (-1), and the nine translation,
  // rotation and scale properties linked to the local transform.
  ImportedObjectAnimation();
  virtual ~ImportedObjectAnimation();
  ImportedObjectAnimation(const ImportedObjectAnimation&) = delete;
  ImportedObjectAnimation& operator=(const ImportedObjectAnimation&) = delete;

  virtual bool write(Serializer& p_serializer) const;
  virtual bool read(Serializer& p_serializer);

  uint64_t getPackedSize() const;
  bool packData(uint8_t* r_buffer, uint64_t p_expectedSize) const;
  bool unPackData(const uint8_t* p_buffer, uint64_t p_maxSize);

  // The baked world matrix at time x fps, clamped or wrapping; identity without a cache.
  matrix getTransformAtTime(float p_time, bool p_loop) const;
  bool hasNonZeroScaleAtTime(float p_time);
  // A float property "Focal Length" (imported cameras).
  AnimatedProperty* addFocalLengthProperty();
  // A new float property with its own storage, added to the root group.
  AnimatedPropertyScalar<float>* addFloatProperty(const std::string& p_name, const std::string& p_displayName);
  AnimatedPropertySet* getPropertySet() const { return properties.get(); }

  std::string nodeKind = "Node";  // "InsertNode" for a node made by insertExtraTransformNode
  std::string partName = "NONE";
  float len = 0, start = 0, end = 0, fps = 0;
  float maxLinkScale = 0;  // packed form only
  uint32_t frameCount = 0;
  uint32_t parentIndex = 0;  // equal to nodeIndex for a root
  uint32_t nodeIndex = 0;
  uint32_t targetIndex = 0;  // equal to nodeIndex without a target
  bool extendedJoint = false;
  float preRotation[4] = {}, postRotation[4] = {}, scalingOffset[4] = {}, scalingPivot[4] = {},
        rotationOffset[4] = {}, rotationPivot[4] = {};
  int32_t scaleInheritance = 0;
  int32_t rotationOrder = 0;
  int32_t deformer = -1;
  SmartReference<AnimatedPropertySet> properties;
  AnimatedTransform localTransform;
  AnimatedTransform worldTransform;

 private:
  // Replaces the property set by a new empty one with its root group.
  void resetProperties();
  bool linkLocalTransform();

  std::deque<float> m_variables;  // storage of the properties made from stored data
};

}  // namespace orvo
