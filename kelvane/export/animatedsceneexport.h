// AnimatedSceneExport: the scene's animation as the web viewer plays it, one clip (clip 0)
// with one object animation per element of the global index (export/animatedsceneglobalindex.h),
// the skeleton rigs re-targeted to global numbers and the matrix table they use.
//
// Flow, once per package: consolidateScene (numbering, records, rigs, hierarchy check), then
// per written animation bakeAnimations (plain keys at integer frames from 0 in every element's
// property set) and writeObjectPropertiesToBuffer per element (the keyframe entry's bytes).
//
// After consolidateScene, whatever its result, clip 0 exists with one object animation per
// element. Element i has own index i, a parent index (its own number for a root), a part name,
// a type name ("Mesh", "Light", "Node", "SceneRoot", ... with "SO" for a shown scene object),
// its rig index (-1 for none) and one keyless property per animated property of its source.
// A parent chain that loops is logged and its members become roots, so no reader loops.
//
// Counts that do not fit the viewer's 16-bit fields are cut: a property keeps its first 65535
// frames, with a warning. Warnings only, never a throw. Main thread only; the scene must not
// change while the export lives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "anim/importedanimationset.h"
#include "export/animatedsceneglobalindex.h"

namespace orvo {

class AnimatedProperty;
class AnimatedPropertySet;
class KeyFrameSequence;
class MaterialResource;
class Scene;
class SceneObject;

class AnimatedSceneExport : public ImportedAnimationSet {
 public:
  // The largest key or sample count of one property in the buffer.
  static constexpr uint32_t kMaxFrames = 65535;

  AnimatedSceneExport() = default;
  ~AnimatedSceneExport() override = default;

  // Stores the scale, then consolidateScene.
  bool init(Scene& r_scene, double p_brightnessScale, SceneObject* p_activeCamera);
  // Numbering, records, hierarchy check and rigs. p_activeCamera is the camera the records
  // treat as active; without one the scene's main camera stands in. False (records left empty)
  // only when neither exists.
  bool consolidateScene(Scene& r_scene, SceneObject* p_activeCamera = nullptr);
  // Clips, deformers and matrices back to the identity alone; the index's lists but its nodes.
  void reset();
  bool checkRecursiveHierarchy();
  bool checkRecursiveHierarchyCircular(const ImportedObjectAnimation& p_animation, uint32_t p_objectCount);

  bool findGlobalIndex(SceneObject* p_object, uint32_t& r_number) const;
  bool findGlobalIndex(const ImportedObjectAnimation* p_animation, uint32_t& r_number) const;
  bool findGlobalIndex(const MaterialResource* p_material, uint32_t& r_number) const;
  uint32_t objectCount() const;
  ImportedAnimation* getClip(uint32_t p_index) const { return getAnimation(p_index); }
  ImportedObjectAnimation* element(uint32_t p_number) const;

  // ---- baking (animatedscenebake.cpp) ----
  // Keys of every element over n frames from the scene frame a, durations at most d seconds.
  bool bakeAnimations(uint32_t p_start, uint32_t p_frames, float p_maxDuration);
  void bakeElement(uint32_t p_number, uint32_t p_start, uint32_t p_frames, float p_maxDuration);
  void bakeClipSwitching(uint32_t p_number, uint32_t p_start, uint32_t p_frames, float p_maxDuration);
  bool normalizeConstantScale(uint32_t p_number);
  void addConstantLightColorKeys();
  void clearAllKeys();

  // ---- packing (animatedscenebuffer.cpp) ----
  // The property buffer of element i (the caller owns r_buffer, delete[]); false with a
  // warning when there is no element i.
  bool writeObjectPropertiesToBuffer(uint32_t p_number, uint8_t*& r_buffer, uint32_t& r_length) const;
  // The buffer of one property set: count, descriptors, blocks.
  static std::vector<uint8_t> propertyBuffer(const AnimatedPropertySet& p_set, const std::string& p_owner);

  // Cuts every sequence of the set to its first kMaxFrames frames, logging
  // "animated property NAME of PART cut to 65535 frames".
  static void limitFrames(AnimatedPropertySet& r_set, const std::string& p_part);

  AnimatedSceneGlobalIndex index;
  Scene* scene = nullptr;  // not owned
  double brightnessScale = 1.0;
  SceneObject* activeCamera = nullptr;  // the camera consolidation treated as active; not owned

 private:
  void buildRecords(uint32_t p_count);
  void retargetRigs();
  void sampleNodeFromClip(uint32_t p_number, ImportedObjectAnimation& r_target, uint32_t p_start, float p_maxDuration);
  void applyObjectRules(uint32_t p_number, ImportedObjectAnimation& r_target, uint32_t p_start, uint32_t p_frames);
};

}  // namespace orvo
