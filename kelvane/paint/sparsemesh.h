// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// SparseMesh: the index buffer of exactly those triangles of one sub-mesh that reach covered
// sectors of a coverage, so that a layer pass drawing the project's meshes skips the rest.
//
// A compute pass (data/shader/paint/meshmask.comp) flags every triangle whose UV bounding box,
// grown by the padding on every side, overlaps the open rectangle of a covered sector (sector
// (r, c) spans u c/16..(c+1)/16, v r/16..(r+1)/16) and counts them; the CPU then compacts the
// flagged triangles in index order. Meshes live in a process-wide cache, per owner key and mesh
// key (the coverage's map hash continued by FNV-1 over the sub-mesh's id and the padding's
// bits); requests made while composing are queued and built by processSparseMeshRequests.
// Main thread only, with the GPU device current.
#pragma once

#include <cstdint>
#include <vector>

#include "core/smartreference.h"
#include "cpr/buffer.h"
#include "layers/sparsedata.h"

namespace orvo {

class ProjectMemoryReport;
class SubMeshSceneObject;

class SparseMesh : public SmartReferenceObject {
 public:
  cpr::Buffer indexBuffer;
  uint32_t triangleCount = 0;
  float buildMilliseconds = 0.0f;
  bool uses16BitIndices = false;
  // What the build dispatched (thread groups in x, y and z) and which triangles of the range it
  // kept, in order (for tools and tests).
  uint32_t dispatchGroups[3] = {0, 0, 0};
  std::vector<uint32_t> keptTriangles;
};

uint64_t sparseMeshKey(const SubMeshSceneObject* p_subMesh, const SparseData_t<16, 16>& p_coverage, float p_padding);

SmartReference<SparseMesh> requestSparseMesh(uint64_t p_owner, SubMeshSceneObject* p_subMesh,
                                             const SparseData_t<16, 16>& p_coverage, float p_padding);
bool hasSparseMesh(uint64_t p_owner, const SubMeshSceneObject* p_subMesh, const SparseData_t<16, 16>& p_coverage,
                   float p_padding);
SmartReference<SparseMesh> getOrBuildSparseMesh(uint64_t p_owner, SubMeshSceneObject* p_subMesh,
                                                const SparseData_t<16, 16>& p_coverage, float p_padding);
void processSparseMeshRequests();
void clearSparseMeshRequests();
size_t pendingSparseMeshRequests();
void destroySparseMeshCache();
void reportSparseMeshMemory(uint64_t p_owner, ProjectMemoryReport& r_report);

SmartReference<SparseMesh> buildSparseMesh(SubMeshSceneObject* p_subMesh, const SparseData_t<16, 16>& p_coverage,
                                           float p_padding);
// Creates r_buffer as an index buffer of the indices (16-bit unless p_32bit); 0 when nothing was
// created, 1 for a 16-bit buffer, 2 for a 32-bit one.
int fillIndexBuffer(const uint32_t* p_indices, uint32_t p_count, cpr::Buffer& r_buffer, bool p_32bit);

}  // namespace orvo
