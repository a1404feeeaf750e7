// AnimatedSceneGlobalIndex: one number for every animated element of a scene, as the web
// viewer's animation data names them.
//
// Numbers, with N animation nodes, A plain objects, B imported parts and M used materials:
//   0 .. N-1            animation nodes: one per object of clip 0 of every imported model, in
//                       collection order of the models (a joint usually has no scene object)
//   N .. N+A-1          plain objects: scene objects without an imported object animation
//   N+A .. N+A+B-1      imported parts: scene objects with one
//   N+A+B .. N+A+B+M-1  materials of shown sub-meshes, in the order found
// The collection is a stack walk from the root (the root, then every subtree last child
// first). Every lookup by number answers none (null, false, -1, "ERROR") outside its range.
//
// The index also keeps the skeleton rigs of imported parts and the export names of animated
// material properties (exportNameForPath). It holds counted references to the scene objects
// and materials it lists; the rigs belong to the scene's animation data, which must outlive
// the index. It does not watch the scene: build it on a scene that is not edited meanwhile.
//
// Warnings only, never a throw. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/smartreference.h"

namespace orvo {

class AnimatedPropertySet;
class AnimationDeformerSkeleton;
class ExternalSceneObject;
class ImportedAnimation;
class ImportedAnimationSet;
class ImportedObjectAnimation;
class MaterialResource;
class Scene;
class SceneObject;

class AnimatedSceneGlobalIndex {
 public:
  // One object of an imported model's first clip.
  struct AnimationNode {
    SmartReference<ExternalSceneObject> external;  // the model
    SmartReference<SceneObject> linked;            // the scene object showing the part; may be null
    uint32_t partIndex = 0;                        // its index in every clip of the model
  };

  // Empty lists and the 63 material export names.
  AnimatedSceneGlobalIndex();
  ~AnimatedSceneGlobalIndex();
  AnimatedSceneGlobalIndex(const AnimatedSceneGlobalIndex&) = delete;
  AnimatedSceneGlobalIndex& operator=(const AnimatedSceneGlobalIndex&) = delete;

  // Fills every list from the scene (appends: build a fresh index) and logs the summary.
  void build(Scene& r_scene);
  // Everything but the animation nodes, the export names included.
  void clearLists();

  // ---- counts and ranges ----
  uint32_t nodeCount() const { return uint32_t(m_nodes.size()); }
  uint32_t plainCount() const { return uint32_t(m_plain.size()); }
  uint32_t partCount() const { return uint32_t(m_parts.size()); }
  uint32_t materialCount() const { return uint32_t(m_materials.size()); }
  uint32_t objectCount() const { return nodeCount() + plainCount() + partCount(); }
  uint32_t elementCount() const { return objectCount() + materialCount(); }
  bool isNode(uint32_t p_number) const { return p_number < nodeCount(); }
  bool isPlain(uint32_t p_number) const { return p_number >= nodeCount() && p_number < nodeCount() + plainCount(); }
  bool isImportedPart(uint32_t p_number) const { return p_number >= nodeCount() + plainCount() && p_number < objectCount(); }
  bool isMaterialElement(uint32_t p_number) const { return p_number >= objectCount() && p_number < elementCount(); }
  Scene* scene() const { return m_scene; }

  // ---- lookups ----
  bool findGlobalSceneIndex(SceneObject* p_object, uint32_t& r_number) const;
  bool findGlobalIndex(SceneObject* p_object, uint32_t& r_number) const;
  // The node whose part has this object animation in any clip of its model.
  bool findGlobalSceneIndex(const ImportedObjectAnimation* p_animation, uint32_t& r_number) const;
  // Quiet form of the above.
  bool findNodeOf(const ImportedObjectAnimation* p_animation, uint32_t& r_number) const;
  bool findGlobalIndex(const MaterialResource* p_material, uint32_t& r_number) const;

  const AnimationNode* node(uint32_t p_number) const { return isNode(p_number) ? &m_nodes[p_number] : nullptr; }
  ImportedAnimation* getNodeCurrentClip(uint32_t p_number) const;
  ImportedObjectAnimation* getNodeObjectAnimation(uint32_t p_number) const;
  ImportedObjectAnimation* getNodeFirstClipObjectAnimation(uint32_t p_number) const;
  SceneObject* getNodeSceneObject(uint32_t p_number) const;
  ExternalSceneObject* getNodeExternalObject(uint32_t p_number) const;
  SceneObject* getPlainObject(uint32_t p_number) const;
  SceneObject* getImportedPartObject(uint32_t p_number) const;
  // A node's linked object, else the plain or imported-part object.
  SceneObject* getSceneObject(uint32_t p_number) const;
  MaterialResource* getMaterial(uint32_t p_number) const;
  AnimatedPropertySet* getNodePropertySet(uint32_t p_number) const;
  AnimatedPropertySet* getSceneObjectPropertySet(uint32_t p_number) const;
  AnimatedPropertySet* getMaterialPropertySet(uint32_t p_number) const;
  bool hasMaterialPropertySet(uint32_t p_number) const { return getMaterialPropertySet(p_number) != nullptr; }

  // ---- kinds ----
  bool isMesh(uint32_t p_number) const;
  bool isSubMesh(uint32_t p_number) const;
  bool isLight(uint32_t p_number) const;
  bool isCamera(uint32_t p_number) const;
  // Plain objects only.
  bool isBackdrop(uint32_t p_number) const;
  bool isFog(uint32_t p_number) const;
  bool isGroup(uint32_t p_number) const;
  bool isRenderSettings(uint32_t p_number) const;
  bool isSkyBox(uint32_t p_number) const;
  bool isTurnTable(uint32_t p_number) const;
  bool isExternalRoot(uint32_t p_number) const;
  bool isSceneRoot(uint32_t p_number) const;

  // ---- rigs ----
  int32_t findRigIndex(const AnimationDeformerSkeleton* p_rig) const;
  bool addSkinningRig(AnimationDeformerSkeleton* p_rig, ImportedAnimationSet* p_set);
  uint32_t rigCount() const { return uint32_t(m_rigs.size()); }
  AnimationDeformerSkeleton* rig(uint32_t p_index) const { return p_index < m_rigs.size() ? m_rigs[p_index] : nullptr; }
  ImportedAnimationSet* rigSet(uint32_t p_index) const { return p_index < m_rigSets.size() ? m_rigSets[p_index] : nullptr; }
  // The skeleton of the object's part in its model's set, or null.
  static AnimationDeformerSkeleton* findSkeleton(SceneObject& r_object);

  // ---- per element ----
  // True with the parent's number, or with r_parent untouched for a root part of a model;
  // false (r_parent = own number for an object without a parent) otherwise.
  bool parentIndex(uint32_t p_number, uint32_t& r_parent) const;
  std::string getOriginalPartName(uint32_t p_number) const;
  bool getAnimationCycle(uint32_t p_number, uint32_t& r_startFrame, uint32_t& r_endFrame, float& r_startTime,
                         float& r_endTime, float& r_frameRate) const;

  // ---- material export names ----
  const std::vector<std::pair<std::string, std::string>>& exportNames() const { return m_exportNames; }
  // The export name of the first row with exactly this path, or the path itself.
  std::string exportNameForPath(const std::string& p_path) const;

  // The clip the model's choice samples: clip s below the clip count C, none at C, clip 0
  // above C when the model has a custom range; none without clips.
  static ImportedAnimation* currentClip(ExternalSceneObject& r_model);
  // The object's part in its model's current clip, or null.
  static ImportedObjectAnimation* importedObjectAnimation(SceneObject& r_object);

 private:
  void buildNodes(const std::vector<SceneObject*>& p_collection);
  void findSkinningRigs(const std::vector<SceneObject*>& p_collection);
  void findUsedMaterials(SceneObject* p_object);
  bool plainIs(uint32_t p_number, const char (&p_code)[5]) const;
  bool objectIs(uint32_t p_number, const char (&p_code)[5]) const;

  std::vector<AnimationDeformerSkeleton*> m_rigs;  // not owned
  std::vector<ImportedAnimationSet*> m_rigSets;    // not owned
  std::vector<SmartReference<MaterialResource>> m_materials;
  std::vector<SmartReference<SceneObject>> m_plain;
  std::vector<SmartReference<SceneObject>> m_parts;
  std::vector<std::pair<std::string, std::string>> m_exportNames;
  Scene* m_scene = nullptr;  // not owned
  std::vector<AnimationNode> m_nodes;
};

}  // namespace orvo
