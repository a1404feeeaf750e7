// The records mesh objects, sub-mesh objects, the scene's draw list and the ray tracer
// exchange: the per-object draw record, the per-sub-mesh draw item, the interface the tracer
// reads meshes through, and the event announcing a changed mesh.
#pragma once

#include <cstdint>
#include <vector>

#include "core/bounds.h"
#include "core/event.h"
#include "core/matrix.h"
#include "core/smartreference.h"
#include "mesh/meshbuffer.h"
#include "material/materialresource.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"

namespace orvo {

class SceneObject;

// Tangent conventions, as stored in "tan".
enum TangentSpace : int32_t { TANGENT_SPACE_PELLIVAR = 0, TANGENT_SPACE_MIKK = 1, TANGENT_SPACE_MAYA = 2, TANGENT_SPACE_3DSMAX = 3 };

// What draws one mesh object: its placement, boxes, tangent settings and draw switches. The
// world matrix comes first: the tracer reads the record as the mesh's transform.
struct MeshDrawRecord {
  matrix world = matrix::identity();
  Bounds localBounds{{0, 0, 0}, {0, 0, 0}};
  Bounds worldBounds{{0, 0, 0}, {0, 0, 0}};
  int32_t tangentSpace = TANGENT_SPACE_PELLIVAR;
  int32_t tangentCalculation = 0;  // 0 "Per-Pixel", 1 "Per-Vertex"
  bool castShadows = true;
  bool cullBackFaces = true;
  bool invisibleToCamera = false;
  SmartReference<MeshBuffer> meshBuffer;
};

// One registered sub-mesh: its range in the parent's current mesh, the parent's draw record
// and its material (the shadow catcher's material counts when set).
struct SubMeshDrawItem {
  SubMeshRange currentRange;
  MeshDrawRecord* drawRecord = nullptr;
  SmartReference<MaterialResource> material;
  SmartReference<MaterialResource> shadowCatcherMaterial;

  MaterialResource* effectiveMaterial() const {
    return shadowCatcherMaterial ? shadowCatcherMaterial.get() : material.get();
  }
  // The parent's world box; all zeros without a record.
  Bounds worldBounds() const { return drawRecord ? drawRecord->worldBounds : Bounds{{0, 0, 0}, {0, 0, 0}}; }
};

// How the ray tracer reads a mesh.
class TraceableMesh {
 public:
  virtual ~TraceableMesh() = default;
  virtual SceneObject* getSceneObject() = 0;
  virtual MeshDrawRecord* getTransform() = 0;
  virtual void collectSubMeshRanges(std::vector<SubMeshDrawItem*>& r_items, bool p_includeHidden) = 0;
  virtual SmartReference<Mesh> getMesh() = 0;
  virtual uint64_t computeHash(bool p_includeHidden) = 0;
  virtual bool isHidden() = 0;
  virtual bool isDeformed() = 0;
};

// A mesh changed under the sub-mesh named by uid: rebuilt when the mesh or its buffers were
// replaced, not when vertex data were updated in place.
class EventMeshChange : public Event {
 public:
  EventMeshChange(int64_t p_uid, bool p_rebuilt) : uid(p_uid), rebuilt(p_rebuilt) {}
  int64_t uid = 0;
  bool rebuilt = false;
};

}  // namespace orvo
