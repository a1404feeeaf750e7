/*
 * Limits, drops and compares the subdivision state of one mesh object. Setting a level only
 * records the request; reset releases the generated data and also runs on destruction. The
 * comparison looks at settings alone, not at generated state.
 */
#include "mesh/subdivision/meshsubdivisiondescriptor.h"

#include <algorithm>

#include "mesh/skinrig.h"
#include "mesh/subdivision/adaptivemesh.h"
#include "mesh/subdivision/pntrianglemesh.h"

namespace orvo {

// Defined here, where the rig and mesh types held by unique_ptr are complete; the header only
// declares them.
MeshSubdivisionDescriptor::MeshSubdivisionDescriptor() = default;

MeshSubdivisionDescriptor::~MeshSubdivisionDescriptor() { reset(); }

void MeshSubdivisionDescriptor::setLevel(int64_t p_level) {
  // Clamped while still 64 bits wide: 4294967298 gives 6, where narrowing first would turn it into
  // 2; -3 gives 1.
  level = uint32_t(std::clamp<int64_t>(p_level, kMinLevel, kMaxLevel));
}

void MeshSubdivisionDescriptor::reset() {
  appliedLevel = 0;
  adaptiveMesh.reset();
  pnTriangleMesh.reset();
  skinRig.reset();
  displayedRig.reset();
  owner = nullptr;
  baseMesh = nullptr;
  baseMeshBuffer = nullptr;
  fullSubdivisionMesh = nullptr;
  // Emptied and freed: a switched-off object keeps no memory for them.
  std::vector<SubMeshRange>().swap(baseSubMeshRanges);
  std::vector<SubMeshRange>().swap(subMeshRanges);
  std::vector<SubMeshRange>().swap(levelSubMeshRanges);
  std::vector<uint32_t>().swap(polygonMaterials);
  std::vector<uint32_t>().swap(affectedVertices);
  std::vector<PolyGroup>().swap(polyGroupRanges);
  std::vector<uint32_t>().swap(polyGroupOrigins);
  std::vector<uint32_t>().swap(reducedIndexOfVertex);
}

bool MeshSubdivisionDescriptor::sameSettings(const MeshSubdivisionDescriptor& p_a, const MeshSubdivisionDescriptor& p_b) {
  // A NaN pnSmoothing compares unequal even with itself.
  return p_a.enabled == p_b.enabled && p_a.mode == p_b.mode && p_a.level == p_b.level &&
         p_a.wireframeMode == p_b.wireframeMode && p_a.keepHardEdges == p_b.keepHardEdges &&
         p_a.cornerHardEdges == p_b.cornerHardEdges && p_a.reduction == p_b.reduction &&
         p_a.sharpenCorners == p_b.sharpenCorners && p_a.pnTessellation == p_b.pnTessellation &&
         p_a.pnSmoothing == p_b.pnSmoothing;
}

}  // namespace orvo
