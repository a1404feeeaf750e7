// MeshSubdivisionDescriptor: the subdivision settings of one mesh object and the state built
// from them, and SubMeshRange, the index ranges of sub-meshes.
//
// STAND-IN until the subdivision driver lands: it carries the settings a mesh object stores,
// reads and keeps, and the base mesh, base buffer and range lists it keeps while subdivided.
// The generated meshes (adaptive, PN-triangle, skin clusters) are not built here.
#pragma once

#include <cstdint>
#include <vector>

#include "core/smartreference.h"
#include "mesh/mesh.h"
#include "mesh/meshbuffer.h"

namespace orvo {

// One sub-mesh as ranges of the triangle and wireframe index arrays (16 bytes).
struct SubMeshRange {
  uint32_t indexStart = 0;
  uint32_t indexCount = 0;
  uint32_t wireframeStart = 0;
  uint32_t wireframeCount = 0;
};

// Subdivision modes.
enum SubdivisionMode : int32_t { SUBDIV_CATMULL_CLARK = 0, SUBDIV_REGULAR = 1, SUBDIV_PN_TRIANGLES = 2 };

class MeshSubdivisionDescriptor : public SmartReferenceObject {
 public:
  bool enabled = false;
  uint32_t wireframeMode = 0;  // 0 "Isolines", 1 "Polygons"
  int32_t mode = SUBDIV_CATMULL_CLARK;
  int32_t level = 1;
  int32_t lastLevel = 0;       // the most recently used level that worked
  int32_t reduction = 0;       // 0 "None" .. 3 "High"
  float pnSmoothing = 1.0f;
  int32_t pnTessellation = 0;
  int32_t lastPnTessellation = 0;
  bool keepHardEdges = false;    // "sdSvEdg"
  bool cornerHardEdges = false;  // "sdShpEg"
  void* owner = nullptr;         // the owning mesh object, not counted
  SmartReference<Mesh> baseMesh;
  SmartReference<MeshBuffer> baseMeshBuffer;
  std::vector<SubMeshRange> baseSubMeshRanges;
  std::vector<SubMeshRange> subMeshRanges;
  std::vector<SubMeshRange> levelSubMeshRanges;
  int32_t appliedLevel = 0;
  int32_t pendingLevel = 0;
  bool sharpenCorners = false;
  SmartReference<Mesh> fullSubdivisionMesh;
  bool keepAdaptiveData = false;

  // Back to no subdivision: level 0 applied, owner cleared, meshes, buffer and ranges dropped.
  void reset() {
    appliedLevel = 0;
    owner = nullptr;
    baseMesh = nullptr;
    baseMeshBuffer = nullptr;
    fullSubdivisionMesh = nullptr;
    baseSubMeshRanges.clear();
    subMeshRanges.clear();
    levelSubMeshRanges.clear();
  }
};

}  // namespace orvo
