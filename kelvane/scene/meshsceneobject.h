// MeshSceneObject (MSHO): places one Mesh in the scene.
//
// Owns the mesh, its GPU buffers (in the draw record the sub-meshes and the tracer share), the
// draw settings (shadows, back faces, camera visibility, tangent convention), the subdivision
// settings and a deformation staging area. Its SMHO children each draw one index range of the
// mesh with their material; the object itself is never drawn. Every operation that replaces or
// updates the mesh posts one EventMeshChange per sub-mesh below it.
//
// Stored as the "SObject" block, the "MeshSO" block, then the mesh blocks (the base mesh of a
// subdivided object). Undo snapshots (stream mode 1) carry the mesh's token, so an undo or
// redo reuses unchanged meshes and buffers through the stasis locker (meshstasis.cpp).
//
// Subdivision: while it is on, `mesh` is the reduced subdivided mesh the subdivision driver
// made at the current level and the descriptor keeps the base mesh, its buffer and the base
// sub-mesh ranges, so that switching it off costs no rebuild. A level that fails falls back to
// the last level that worked. Files store the base mesh; readFinalize subdivides again.
//
// Main thread only. Nothing throws: failures log warnings and keep the last good mesh.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mesh/subdivision/subdivisionowner.h"
#include "scene/meshdeform.h"
#include "scene/meshdeformstaging.h"
#include "scene/meshdrawrecord.h"
#include "scene/transformsceneobject.h"

namespace orvo {

class MaterialResource;
struct DeformTarget;

// Mesh tokens name a mesh's data version; they are the meshes' unique ids, issued by one
// process-wide counter (Mesh::newUniqueId; Mesh::setUniqueId raises the counter to a token
// read back). Gives the mesh a new token.
void renewMeshToken(Mesh* p_mesh);

// The shared "Default" material meshes are buffered and drawn with; empty when it cannot be
// made.
SmartReference<MaterialResource> sharedDefaultMaterial();
// Whether a material has vertex modifiers (a displacement subroutine).
bool hasVertexModifiers(const MaterialResource* p_material);

// "1,234,567".
std::string formatGroupedNumber(uint64_t p_value);

class MeshSceneObject : public TransformSceneObject, public TraceableMesh, public SubdivisionOwner {
 public:
  explicit MeshSceneObject(Scene* p_scene);
  ~MeshSceneObject() override;

  // ---- SceneObject ----
  uint32_t getTypeCode() const override { return fourCC("MSHO"); }
  void applyScale(float p_factor, bool p_importedChange) override;
  void parentChanged() override;
  void transformChanged() override;
  void visibilityChanged() override;
  bool getBounds(Bounds& r_box) override;
  SmartReference<SceneObject> getShadowCatcher() override;
  void handleEvent(Event& p_event) override;
  bool write(Serializer& p_serializer) override;
  void read(Serializer& p_serializer) override;
  void readFinalize() override;
  void duplicated() override;

  // ---- TraceableMesh ----
  SceneObject* getSceneObject() override { return this; }
  MeshDrawRecord* getTransform() override { return &drawRecord; }
  void collectSubMeshRanges(std::vector<SubMeshDrawItem*>& r_items, bool p_includeHidden) override;
  SmartReference<Mesh> getMesh() override { return mesh; }
  uint64_t computeHash(bool p_includeHidden) override;
  bool isHidden() override;
  bool isDeformed() override { return staging.mVertexDataStaged; }

  // ---- SubdivisionOwner (meshsubdivisionowner.cpp): what the subdivision asks of it ----
  int32_t tangentMethod() const override { return drawRecord.tangentSpace; }
  bool skinRestArrays(const float*& r_positions, const float*& r_normals, uint32_t& r_count) const override;
  uint32_t skinClusterCount() const override;
  bool skinVertexWeights(float* r_table, uint32_t p_vertexCount) const override;
  bool createSkinRig(MeshSubdivisionDescriptor& r_desc, const float* p_weights, uint32_t p_vertexCount,
                     uint32_t p_clusterCount) override;
  void copySkinRigRest(MeshSubdivisionDescriptor& r_desc, const Mesh& p_mesh, bool p_positionsOnly) override;
  bool hasDeformer(uint32_t p_kind) const override;
  const SkinRig* skeletonRig(uint32_t& r_clusterCount) const override;
  bool skeletonClusterPose(uint32_t p_cluster, SkinClusterPose& r_pose) const override;
  void blendShapeVertices(std::vector<uint32_t>& r_vertices) const override;
  Mesh* displayedMesh() const override { return mesh.get(); }
  bool hasDisplayBuffers() const override { return bool(drawRecord.meshBuffer); }

  // ---- Own operations ----
  // Takes the mesh with the tangent convention and makes its buffers; false (mesh kept, no
  // buffers) when they cannot be made. A null mesh logs and answers true.
  bool setMesh(SmartReference<Mesh> p_mesh, int32_t p_tangentSpace);
  // Takes p_mesh as the object's own mesh in place of the current one (a pasted object's, a
  // script's): what subdivision built on the old one goes and is built again on the new one, the
  // sub-meshes keep their ranges inside the new mesh, so that draws, picks and traces never read
  // indices past it, and the change is announced.
  void replaceMesh(SmartReference<Mesh> p_mesh, int32_t p_tangentSpace);
  // Generates tangents again in the convention.
  void setTangentSpace(int32_t p_tangentSpace);
  void setFixMirroredTangents(bool p_fix);
  bool getFixMirroredTangents() const { return fixMirroredTangents; }
  void setCastShadows(bool p_on) { drawRecord.castShadows = p_on; }
  void setCullBackFaces(bool p_on) { drawRecord.cullBackFaces = p_on; }
  void setInvisibleToCamera(bool p_on) { drawRecord.invisibleToCamera = p_on; }
  // Values of 2 and above store 0.
  void setTangentCalculation(uint32_t p_value) { drawRecord.tangentCalculation = p_value < 2 ? int32_t(p_value) : 0; }
  bool makeDynamic();
  // After the deformers of a frame ran (p_scale: the imported animation's scale): a skinned
  // subdivided mesh is posed through its rig, then the vertex data go to the GPU.
  bool updateDynamicVertexBuffers(float p_scale);
  void updateLocalBounds();
  const Bounds& getLocalBounds() const { return drawRecord.localBounds; }
  // After the subdivision switch changed or a reload: on, the subdivision at the descriptor's
  // level; off, back to the base mesh, buffer and ranges. Then the material modifiers.
  void applySubdivisionEnabled();
  // Shows the subdivision at level p_level (0: the base mesh). Nothing happens when that level
  // is shown already, unless p_force. False (earlier state kept) when it cannot be made.
  bool tryTessellationLevel(int32_t p_level, bool p_force);
  // tryTessellationLevel for a level above 0, falling back to the last level that worked; then
  // the reduced mesh for the geometry reduction and the adaptive mesh's unneeded data freed.
  bool setTessellationLevel(int32_t p_level, bool p_force);
  // When subdivision is on: regenerated from scratch at the descriptor's level.
  void refreshTessellation(bool p_force);
  // The displayed mesh built again from the adaptive mesh (after the reduction changed or the
  // base mesh moved); always true.
  bool updateReducedMesh();
  void refreshMaterialVertexModifiers();
  bool hasVertexModifyingMaterial();

  // ---- Statistics and undo cache (meshstasis.cpp) ----
  void refreshStatsText();
  uint64_t stasisKey() const { return (uid << 32) | 0x4D455348u; }
  uint64_t hashMeshState() const;
  bool takeMeshFromStasis(uint64_t p_token);
  bool restoreFromStasis();

  // The statistics texts as last refreshed ("Vertices:\t...\nTriangles:\t...", "Memory:...").
  std::string statsText[2];
  // While set (a statistics window is open) refreshStatsText fills the texts.
  static bool statsVisible;

  SmartReference<Mesh> mesh;
  MeshDrawRecord drawRecord;
  SceneObject* shadowCatcher = nullptr;
  bool fixMirroredTangents = false;
  SmartReference<MeshSubdivisionDescriptor> subdivision;
  MeshDeformStaging staging;
  // What the last material vertex pass over the object dispatched (tools and tests).
  MeshDeform::PassRecord lastMaterialPass;
  bool restoredFromStasis = false;

 private:
  void applyFixMirroredTangents();
  void recomputeShadowCatcherExtent(SceneObject* p_catcher);
  void takeRanges(const std::vector<SubMeshRange>& p_ranges);
  // The material of the first sub-mesh below, else the shared "Default" material.
  SmartReference<MaterialResource> subdivisionMaterial();
  // Frees what later refreshes do not need: the vertex records stay for a skin deformer,
  // everything for vertex caches and blend shapes.
  void releaseAdaptiveData();
  void readLegacySubMesh(const std::string& p_materialName);
};

// For every sub-mesh of the subtree (the whole scene when null) under p_mesh, the material's
// vertex modifiers are applied to its range; each change finishes the buffer and posts a
// rebuilt EventMeshChange.
void updateSubMeshMaterialModifiers(Scene* p_scene, MeshSceneObject* p_mesh, SceneObject* p_start);

// Makes every mesh object of the scene dynamic whose sub-meshes use a material with a
// displacement subroutine (displacedmeshes.cpp).
void makeDisplacedMeshesDynamic(Scene& p_scene);

// What the object's deformers write: the subdivision's base mesh when the object is subdivided,
// else its own mesh (null without either, or for no object), whether it shows a subdivided mesh,
// and whether its model's playback loops.
DeformTarget deformTargetOf(const MeshSceneObject* p_object);

}  // namespace orvo
