// SubMeshSceneObject (SMHO): one index range of its parent mesh object's mesh, drawn with one
// material. Lives only as a direct child of a MeshSceneObject and has no transform of its own:
// it draws with its parent's draw record. While visible, with a material and a parent buffer,
// its draw item is in the scene's mesh draw list, which the renderers, the scene bounds and the
// tracer read. The range in the base mesh (savedRange) is what files store; the current range
// differs only while the parent is subdivided.
//
// Stored as the "SObject" block then the "SubMshSO" block (ranges and material name).
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "scene/fourcc.h"
#include "scene/meshdrawrecord.h"
#include "scene/sceneobject.h"

namespace orvo {

class MeshSceneObject;

class SubMeshSceneObject : public SceneObject {
 public:
  explicit SubMeshSceneObject(Scene* p_scene);
  ~SubMeshSceneObject() override;

  uint32_t getTypeCode() const override { return fourCC("SMHO"); }
  void parentChanged() override;
  void visibilityChanged() override;
  bool getBounds(Bounds& r_box) override;
  bool intersectRay(const Vector3& p_origin, const Vector3& p_direction, float& p_distance, bool p_skipGizmos,
                    float p_viewScale, bool p_perspective) override;
  void handleEvent(Event& p_event) override;
  bool write(Serializer& p_serializer) override;
  void read(Serializer& p_serializer) override;
  void collectMaterials(std::vector<SmartReference<MaterialResource>>& r_materials) override;

  // Both ranges, the material (the shared "Default" material when null) and the draw entry.
  void setup(SmartReference<MaterialResource> p_material, uint32_t p_indexStart, uint32_t p_indexCount,
             uint32_t p_wireframeStart, uint32_t p_wireframeCount);
  void setMaterial(SmartReference<MaterialResource> p_material);
  MeshSceneObject* getParentMesh() const;
  SmartReference<MaterialResource> getMaterial() const { return drawItem.material; }
  void setCurrentRange(const SubMeshRange& p_range) { drawItem.currentRange = p_range; }
  // Keeps both ranges inside the mesh's index and wireframe arrays, whole triangles and
  // edges; true (with a warning naming the object) when a range had to change.
  bool clampRangesTo(const Mesh& p_mesh);
  // Adds or removes the draw entry as the rules say.
  void updateDrawEntry();

  SubMeshRange savedRange;
  SubMeshDrawItem drawItem;

  // The flags every sub-mesh carries.
  static constexpr uint32_t kFlags = 0x12e2;
};

// Keeps a wireframe range inside the mesh's wireframe, in whole edges; true when it changed.
bool fitSubMeshLines(const Mesh& p_mesh, uint32_t& r_start, uint32_t& r_count);

}  // namespace orvo
