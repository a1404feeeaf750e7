// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// MeshDeformStaging: what a mesh scene object needs to show deformed vertices without touching
// its mesh. A CPU copy of the vertex data in the mesh buffer's record format (packed straight
// into host-visible upload memory, so a push is one GPU copy and no CPU copy), the read-only
// GPU inputs of the deformation compute passes, the output through which those passes write
// the mesh buffer's vertex buffer, per-sub-mesh vertex sets, and flags saying what the vertex
// buffer holds. One per mesh scene object, created and destroyed with it.
//
//   CPU path (deformers, subdivision):  updateCPUMeshBuffer -> pushCPUToGPU(vertex buffer)
//   GPU path (material displacement):   setShaderBuffers -> dispatch -> ... -> restoreFromMesh
//   bakers, painters, selection:        getMeshBuffer -> the undeformed rest buffer once
//                                       deformed data was staged, else the object's own
//
// Inputs (shader buffers of 32-bit words): positions (3 floats per vertex), tangent frames
// (2 words per vertex: tangent with bit 30 for a right-handed frame, or 0 without tangents;
// normal; each component q = floor((c x 0.5 + 0.5) x 1022 + 0.5)), first texture coordinates
// (one packed word or 2 floats per vertex, as the mesh buffer packs them), and the mesh's
// duplicate-vertex map and list, fused valence map, triangle indices and fused index map as
// the GPU deformation passes set them (setInputBuffer). Each input is built once and rebuilt
// only when missing or no longer of the mesh's size; one that fails stays invalid, so the
// next call tries again, and nothing is bound after a failure.
//
// Problems are one warning "MeshDeformStaging::<operation> - <what>" and a false or empty
// result. Does not: dispatch the deformation passes, own the mesh or the mesh buffer.
// Main thread only, like the GPU library.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/smartreference.h"
#include "cpr/buffer.h"
#include "cpr/output.h"
#include "cpr/uploadbuffer.h"
#include "mesh/meshbufferpacking.h"

namespace orvo {

class Mesh;
class MeshBuffer;

// A sub-mesh as a range of the triangle index array.
struct SubmeshRange {
  uint32_t firstIndex = 0;
  uint32_t indexCount = 0;
};

// The distinct vertices one sub-mesh range uses, in order of first appearance, on the GPU
// (no buffer when the range uses none) and on the CPU.
struct SubmeshVertexSet {
  uint32_t firstIndex = 0;
  uint32_t indexCount = 0;
  cpr::Buffer buffer;
  std::vector<uint32_t> vertices;
};

class MeshDeformStaging {
 public:
  MeshDeformStaging();
  ~MeshDeformStaging();
  MeshDeformStaging(const MeshDeformStaging&) = delete;
  MeshDeformStaging& operator=(const MeshDeformStaging&) = delete;

  // Releases the inputs, the output, the vertex sets, the CPU data and the rest buffer and
  // empties the bounds; the flags stay.
  void reset();

  // p_target becomes a read-only shader buffer of the words; no words give 16 zero bytes.
  bool setInputBuffer(const uint32_t* p_words, uint32_t p_count, cpr::Buffer& r_target);
  bool setDuplicateVertexMap(const std::vector<uint32_t>& p_words);
  bool setDuplicateVertexList(const std::vector<uint32_t>& p_words);
  // The output whose load/store attachment 0 is the mesh buffer's vertex buffer.
  bool setOutput(MeshBuffer& p_meshBuffer);

  // Prepares and binds every input of a deformation compute pass on the current shader, and
  // makes the output current. With a range that is not the whole index array, only the
  // vertices of its vertex set are processed. r_work: the vertices to process (threads).
  // False when the output or an input could not be made (nothing is bound then).
  bool setShaderBuffers(const SmartReference<Mesh>& p_mesh, MeshBuffer& p_meshBuffer, const SubmeshRange* p_range,
                        uint32_t& r_work);
  // The cached set of exactly this range, or a new one; null when its buffer failed. A range
  // reaching past the index array is walked up to its end (with a warning); indices not below
  // the vertex count are skipped.
  SubmeshVertexSet* getSubmeshVertexSet(const SmartReference<Mesh>& p_mesh, const SubmeshRange& p_range);

  // The CPU copy refilled from the mesh in the mesh buffer's record form (24 bytes per vertex
  // with packed texture coordinates, else 28). Needs the device (the copy is upload memory).
  bool updateCPUMeshBuffer(const SmartReference<Mesh>& p_mesh, const MeshBuffer& p_meshBuffer);
  // Uploads the CPU copy into the buffer (from byte 0) and marks deformed data staged.
  bool pushCPUToGPU(cpr::Buffer& r_target);
  // The mesh's own vertices moved (a deformer or the subdivision update wrote them) and the
  // CPU copy, packed for p_objectBuffer, holds them: the position and tangent-frame inputs were
  // made from the old ones and go (made again when next needed); a rest buffer of the same
  // record form takes the CPU copy (one GPU copy a frame), another one goes, and the bounds
  // follow. The other inputs (texture coordinates, maps, vertex sets) do not change with the
  // positions and stay.
  void meshVerticesChanged(const SmartReference<Mesh>& p_mesh, const MeshBuffer& p_objectBuffer);
  // Frees the CPU copy's upload memory (the next update prepares it again).
  void releaseUploadBuffers() { mCPUData.release(); }
  // The mesh's own data back into the mesh buffer's vertex buffer; the GPU flags cleared.
  bool restoreFromMesh(const SmartReference<Mesh>& p_mesh, MeshBuffer& p_meshBuffer);

  // The buffer bakers and painters should use. STAND-IN for the mesh scene object until it
  // is built: it is given as the two things read of it, its mesh and its own mesh buffer.
  // The own buffer until deformed data was staged; then a rest buffer built from the mesh
  // with the scene's shared "Default" material (empty when that fails), with the mesh's bounds.
  SmartReference<MeshBuffer> getMeshBuffer(const SmartReference<Mesh>& p_objectMesh,
                                           const SmartReference<MeshBuffer>& p_objectMeshBuffer);

  // Deformed data has reached the GPU (an upload of the CPU data or a compute pass): the mesh
  // is drawn from the staged buffer.
  bool isActive() const { return mVertexDataStaged; }

  // Members, read by the deformation passes, tools and tests.
  const SmartReference<MeshBuffer>& restBuffer() const { return mRestBuffer; }
  const float* boundsMin() const { return mBoundsMin; }
  const float* boundsMax() const { return mBoundsMax; }
  // The packed records of the last update (empty before one, after a failed one and a reset).
  std::span<const uint32_t> cpuData() const {
    return {static_cast<const uint32_t*>(mCPUData.data()), size_t(mCPUData.size() / 4)};
  }
  cpr::Buffer& positionsIN() { return mPositionsIN; }
  cpr::Buffer& tangentsNormalsIN() { return mTangentsNormalsIN; }
  cpr::Buffer& texCoordsIN() { return mTexCoordsIN; }
  cpr::Buffer& duplicateVertexMapIN() { return mDuplicateVertexMapIN; }
  cpr::Buffer& duplicateVertexListIN() { return mDuplicateVertexListIN; }
  cpr::Buffer& fusedVertexValenceMapIN() { return mFusedVertexValenceMapIN; }
  cpr::Buffer& triangleIndicesIN() { return mTriangleIndicesIN; }
  cpr::Buffer& fusedIndexMapIN() { return mFusedIndexMapIN; }
  const cpr::Output& output() const { return mOutput; }
  const TexCoordParams& inputTexCoordParams() const { return mInputTexCoordParams; }
  const std::vector<std::unique_ptr<SubmeshVertexSet>>& submeshVertexSets() const { return mSubmeshVertexSets; }

  // Flags (the deformation passes set and clear them; mEnabled is only ever cleared).
  bool mFuseValence = false;      // smooth-across-seams setting of the fused valence map
  bool mVertexDataStaged = false;  // the vertex buffer holds data this staging wrote
  bool mGPUDeformed = false;       // a displacement pass wrote the vertex buffer
  bool mNormalsComputed = false;   // the normal pass wrote normals
  bool mNormalsRequested = false;  // a displacement asked for generated normals
  bool mEnabled = true;            // GPU deformation may run

 private:
  bool preparePositions(const Mesh& p_mesh);
  bool prepareTangentsNormals(const Mesh& p_mesh);
  bool prepareTexCoords(const SmartReference<Mesh>& p_mesh);

  SmartReference<MeshBuffer> mRestBuffer;
  float mBoundsMin[3];
  float mBoundsMax[3];
  cpr::UploadBuffer mCPUData;  // the packed records (a whole number of words)
  cpr::Buffer mPositionsIN;
  cpr::Buffer mTangentsNormalsIN;
  cpr::Buffer mTexCoordsIN;
  cpr::Buffer mDuplicateVertexMapIN;
  cpr::Buffer mDuplicateVertexListIN;
  cpr::Buffer mFusedVertexValenceMapIN;
  cpr::Buffer mTriangleIndicesIN;
  cpr::Buffer mFusedIndexMapIN;
  cpr::Output mOutput;
  TexCoordParams mInputTexCoordParams{0.0f, -1.0f};
  std::vector<std::unique_ptr<SubmeshVertexSet>> mSubmeshVertexSets;
};

// The tangent-frame word of the staging inputs for one component vector (bits 30-31 clear):
// each component clamped to [-1, 1], non-finite vectors give p_default.
uint32_t packStagingFrameVector(const float* p_vector, const float p_default[3]);

}  // namespace orvo
