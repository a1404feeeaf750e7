// TraceableScene: mirrors one scene into the trace backend. Each update finds every traceable
// object of the scene tree, gives new ones a mesh structure, compares the existing instances
// field by field (transform, visibility, trace flags) and calls the backend only for what
// changed; the scene structure is rebuilt only when an instance moved, appeared, disappeared or
// changed visibility. A scene without visible traceable objects holds the empty mesh (a single
// degenerate triangle under key 0), so the backend's scene is never empty.
//
// Alpha-tested and dithered materials get their opacity rendered into a layer each of the
// transparency atlas (1024 x 1024 texels, one 8-bit channel), which the trace programs sample.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/matrix.h"
#include "core/smartreference.h"
#include "cpr/texture.h"
#include "renderer/tracebackend.h"
#include "scene/meshdrawrecord.h"

namespace orvo {

class Scene;

// The placeholder that keeps the backend's scene from ever being empty: one degenerate triangle
// at the origin, invisible to the camera, casting no shadow.
class EmptyTraceableMesh : public TraceableMesh {
 public:
  explicit EmptyTraceableMesh(Scene& p_scene);
  ~EmptyTraceableMesh() override;
  SceneObject* getSceneObject() override;
  MeshDrawRecord* getTransform() override { return &m_record; }
  void collectSubMeshRanges(std::vector<SubMeshDrawItem*>& r_items, bool) override { r_items.push_back(&m_item); }
  SmartReference<Mesh> getMesh() override;
  uint64_t computeHash(bool) override { return 0; }
  bool isHidden() override { return false; }
  bool isDeformed() override { return false; }

 private:
  Scene& m_scene;
  MeshDrawRecord m_record;
  SubMeshDrawItem m_item;
  SmartReference<Mesh> m_mesh;
};

// Instance flag bits.
enum TraceInstanceFlags : uint8_t {
  TRACE_INSTANCE_VISIBLE = 0x01,
  TRACE_INSTANCE_OPAQUE = 0x02,
  TRACE_INSTANCE_CASTS_SHADOWS = 0x04,
  TRACE_INSTANCE_VISIBLE_TO_CAMERA = 0x08,
  TRACE_INSTANCE_CULLS_BACK_FACES = 0x10,
};

struct TraceInstanceRecord {
  matrix world = matrix::identity();
  TraceableMesh* traceable = nullptr;
  std::vector<TraceSubMeshRange> ranges;
  std::vector<SubMeshDrawItem*> items;  // the sub-meshes the ranges came from
  std::vector<uint8_t> transparencyModes;
  std::vector<uint8_t> scatterBits;
  uint32_t handle = 0;
  uint8_t flags = 0;
  uint32_t featureFlags = 0;
};

// The value handed to addMesh and updateMesh for a record.
uint32_t traceMeshFlags(const TraceInstanceRecord& p_record);

// Object-index width for a geometry count: 8 up to 256, 16 up to 65536, else 32.
uint32_t traceObjectIndexBits(uint64_t p_geometryCount);

// Every Scene constructed afterwards owns a TraceableScene on p_backend, which the maker keeps
// counted (the backend outlives every scene); null: scenes constructed afterwards have none.
void installTraceableScenes(SmartReference<TraceBackend> p_backend);

class TraceableScene : public TraceableSceneView {
 public:
  TraceableScene(Scene& p_scene, TraceBackend& p_backend);
  ~TraceableScene() override;
  TraceableScene(const TraceableScene&) = delete;
  TraceableScene& operator=(const TraceableScene&) = delete;

  // Forgets every instance and clears the backend; the next update adds every object again.
  void invalidate() override;
  // Brings the backend in line with the scene; false when the backend failed (logged) or the
  // update was cancelled. A caller that sees false calls invalidate.
  bool update(bool p_showProgress) override;
  // Forgets one object at once.
  void removeTraceableMesh(TraceableMesh& p_mesh) override;
  // Replaces the backend's scene by the instances (visible or not) of the given meshes for a
  // bake: their world transforms or, without p_useWorldTransforms, identity; no per-instance
  // traversables and back faces culled. Transparent geometries whose material has an atlas
  // layer are alpha tested against it. The next update restores the full scene. False when
  // the backend failed (logged).
  bool prepareBakeScene(const std::vector<TraceableMesh*>& p_meshes, bool p_useWorldTransforms) override;
  TraceBackend* traceBackend() const override { return &m_backend; }

  size_t visibleInstanceCount() const { return m_visible.size(); }
  const TraceInstanceRecord& visibleInstance(size_t p_index) const { return *m_visible[p_index]; }
  uint64_t geometryCount() const;
  bool hasNoTracedMeshes() const { return m_instances.empty() || m_instances.count(0) != 0; }
  const std::map<uint64_t, TraceInstanceRecord>& instances() const { return m_instances; }
  const TraceProgramOptions& compiledOptions() const { return m_compiled; }
  size_t atlasLayerCount() const { return m_atlasMaterialNames.size(); }

  // ---- what the renderer reads ----
  size_t meshCount() const override { return m_instances.size(); }
  bool hasMeshKeyZero() const override { return m_instances.count(0) != 0; }
  size_t instanceCount() const override { return m_visible.size(); }
  void instanceItems(size_t p_index, std::vector<SubMeshDrawItem*>& r_items) const override;
  void stateBytes(uint8_t r_bytes[2]) const override;

 private:
  TraceInstanceRecord makeRecord(TraceableMesh& p_mesh) const;
  // Makes the atlas with one layer per material and renders each material's opacity into its
  // layer, keeping the current output; false (logged) when the atlas cannot be made.
  bool renderAtlas(const std::vector<MaterialResource*>& p_materials);

  Scene& m_scene;
  TraceBackend& m_backend;
  TraceProgramOptions m_compiled;
  bool m_compileForced = true;
  std::map<uint64_t, TraceInstanceRecord> m_instances;
  std::vector<TraceInstanceRecord*> m_visible;
  bool m_structureDirty = false;
  bool m_transparencyDirty = false;
  cpr::Texture m_atlas;
  std::vector<std::string> m_atlasMaterialNames;
  bool m_instanceDataDirty = true;
  std::unique_ptr<EmptyTraceableMesh> m_empty;
};

}  // namespace orvo
