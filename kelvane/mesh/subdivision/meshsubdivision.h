// The subdivision driver: the operations that turn a descriptor's settings into the meshes a
// mesh object displays, and pose them every frame.
//
//   generateMesh        the full subdivision mesh: Catmull-Clark or Regular levels through the
//                       level chain and the adaptive mesh, or PN triangles
//   createReducedMesh   the mesh on display: only the vertices the adaptive index lists use,
//                       fused representatives first, with its coincident-vertex groups
//   getVertexClusterWeights, createAuxSkinRig
//                       the skin weights of an imported skeleton carried over to the
//                       subdivided vertices, as an auxiliary rig
//   updateVertexBuffers, deformAdaptiveMesh
//                       the per-frame posing of the displayed mesh through that rig
//   polyGroupOriginStartTriangle
//                       a displayed triangle back to the first triangle of its base polygon
//
// The descriptor's owner (a mesh scene object, or none) is reached through the helpers at the
// end: its deformers, its tangent method and the mesh and buffer it displays. Without an owner
// there are no deformers and nothing is displayed.
//
// Failures log one warning ("MeshSubdivision::<operation> - <what>") and leave earlier state in
// place. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/smartreference.h"
#include "mesh/mesh.h"
#include "mesh/skinrig.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"

namespace orvo {


class MeshSubdivision {
 public:
  // Builds fullSubdivisionMesh; in the level modes also the adaptive mesh and, for skinned
  // owners, skinRig.
  static bool generateMesh(MeshSubdivisionDescriptor& r_desc);
  // The displayed mesh: fullSubdivisionMesh itself in PN mode, else a new mesh of the used
  // vertices. Null (logged) without an adaptive mesh or index lists.
  static SmartReference<Mesh> createReducedMesh(MeshSubdivisionDescriptor& r_desc);
  // Dense weights of the skeleton: r_weights (vertexCount x clusterCount floats, zeroed by the
  // caller) gets every link's weight at (vertex, cluster); r_offsets (one per vertex) the
  // vertex's first link. Links past the link total or to missing clusters are logged and
  // skipped. Always true.
  static bool getVertexClusterWeights(const SkinRig& p_skeleton, uint32_t p_clusterCount, float* r_weights,
                                      uint32_t* r_offsets);
  // Copies the owner's skeleton deformer's skinning matrices into skinRig and poses the
  // displayed mesh; false (logged) without a rig, without the deformer or when their cluster
  // counts differ.
  static bool updateVertexBuffers(MeshSubdivisionDescriptor& r_desc, float p_scale);
  // Poses every used vertex of the full mesh with the rig into the displayed mesh.
  static bool deformAdaptiveMesh(MeshSubdivisionDescriptor& r_desc, const PosedSkinRig& p_rig, float p_scale);
  // The base-mesh start triangle of the polygon group holding displayed triangle p_triangle.
  static bool polyGroupOriginStartTriangle(const MeshSubdivisionDescriptor& p_desc, uint32_t p_triangle,
                                           uint32_t& r_startTriangle);

  // ---- The owner ----
  // True when the owner has an imported-animation deformer of the kind (SubdivisionDeformerKind);
  // false without an owner.
  static bool ownerHasDeformer(const MeshSubdivisionDescriptor& p_desc, uint32_t p_kind);
  // The owner's skeleton deformer as its rig record, with its cluster count; null (and 0) when
  // there is none.
  static const SkinRig* ownerSkeleton(const MeshSubdivisionDescriptor& p_desc, uint32_t& r_clusterCount);
  // The owner's tangent convention (0 without an owner).
  static int32_t ownerTangentMethod(const MeshSubdivisionDescriptor& p_desc);
  // The mesh the owner displays; null without an owner.
  static Mesh* displayedMesh(const MeshSubdivisionDescriptor& p_desc);
};

// A rig (not rigid, tangent setting -2) over p_vertexCount vertices and
// p_clusterCount clusters whose links are the weights above 0 of each vertex's row of p_weights,
// in ascending cluster order. A vertex keeps at most the skeleton's link limit (255), the first
// ones in cluster order. The rest arrays are allocated zeroed for the caller to fill.
std::unique_ptr<PosedSkinRig> createAuxSkinRig(const float* p_weights, uint32_t p_vertexCount, uint32_t p_clusterCount);

}  // namespace orvo
