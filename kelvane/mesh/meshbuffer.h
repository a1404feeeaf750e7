// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// MeshBuffer: the GPU form of a mesh. The index buffers of its triangles and wireframe edges,
// one interleaved vertex buffer in the packed record of mesh/meshbufferpacking.h, optional
// buffers for the second texture coordinates, vertex colours and smooth cage normals, and the
// vertex layouts that draw them.
//
// Attributes seen by shaders (vertex inputs by designator):
//   0 position         float3           vertex buffer, offset 0
//   1 tangent          10:10:10:2       vertex buffer, 12 (bit 30 of the word: right-handed)
//   3 normal           10:10:10:2       vertex buffer, 16
//   4 texcoord 0       unorm16x2|float2 vertex buffer, 20 (packed when texCoord0Params().range >= 0)
//   5 texcoord 1       unorm16x2|float2 second texture-coordinate buffer; without one, designator 4 again
//   6 colour           unorm8x4         colour buffer; without one, the position bytes (ignore it)
//   7 cage normal      10:10:10:2       cage layout only: cage-normal buffer, else the normal again
// Vertex buffers are numbered 0 the vertex buffer, then the second texture coordinates, the
// colours and (cage layout) the cage normals, each only when it exists.
//
// The vertex buffer is also raw shader storage, read and written as 32-bit words by compute
// passes (the deformation staging writes deformed records into it); index buffers are raw
// readable too, so compute and ray work can walk the triangles (bindShaderBuffers). When its
// words fit a typed view (vertexTexelWords), the vertex buffer can be read through one as well,
// and so can 32-bit triangle indices (indexTriples): a typed fetch costs the software driver far
// less than a storage-buffer load.
//
// Index buffers hold 32-bit entries from 65,535 vertices on, else the low 16 bits of every
// index padded to a multiple of 4 bytes. An empty index list gets one zeroed word, so a mesh
// without wireframe edges still has valid layouts (its wireframe draws nothing).
//
// Immutable after create, except for the cage layout built on demand and the vertex data that
// compute passes write. Does not keep the mesh; a changed mesh gets a new mesh buffer.
// Main thread only, like the GPU library.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "cpr/buffer.h"
#include "cpr/vertexlayout.h"
#include "mesh/meshbufferpacking.h"

namespace cpr {
class Shader;
}

namespace orvo {

class Mesh;

// The largest single buffer a mesh buffer asks of the GPU library: the device's largest
// memory allocation (2 GiB on the software driver), which 32-bit raw byte offsets still reach.
constexpr uint64_t kMaxMeshBufferBytes = uint64_t(1) << 31;

// Byte sizes of the buffers a mesh needs, computed in 64 bits (the vertex buffer at its wider
// record, which bounds both forms).
struct MeshBufferSizes {
  uint64_t vertex = 0;
  uint64_t index = 0;
  uint64_t wireframe = 0;
  uint64_t texCoord1 = 0;
  uint64_t color = 0;
  uint64_t cage = 0;
  // The largest of them.
  uint64_t largest() const;
};
MeshBufferSizes computeMeshBufferSizes(uint32_t p_numVertices, uint32_t p_numIndices, uint32_t p_numWireframeIndices,
                                       bool p_texCoord1, bool p_colors, bool p_cageNormals);
MeshBufferSizes computeMeshBufferSizes(const Mesh& p_mesh);

class MeshBuffer : public SmartReferenceObject {
 public:
  MeshBuffer();
  ~MeshBuffer() override;

  // Whether the mesh can have GPU buffers: false, with a warning in the log, for a mesh without
  // vertices or too large for GPU buffers.
  static bool canBuffer(const Mesh& p_mesh);
  // A new mesh buffer for the mesh, its layouts made for p_layoutShader (a material's first
  // pass shader); empty on any failure (a missing mesh or shader, a mesh canBuffer refuses, a
  // buffer or layout the device refused), with a warning in the log.
  static SmartReference<MeshBuffer> create(const SmartReference<Mesh>& p_mesh, const cpr::Shader* p_layoutShader);

  // Current for triangle drawing: triangle list, the triangle layout and the two texture
  // coordinate parameters "uMeshTexCoord0Params" and "uMeshTexCoord1Params".
  void bind() const;
  // The line-drawing twin of bind: line list, the wireframe layout and the same two texture
  // coordinate parameters.
  void bindLines() const;
  // For compute and ray work on the current shader: "bMeshVertices", "bMeshIndices",
  // "uMeshIndices16bit", "uMeshTriangleOffset" = p_firstTriangle, "bMeshVertexColors" (the
  // colour buffer, or the vertex buffer without colours), "uMeshVertexColors" and
  // "uMeshIntersectionTexCoord0Params".
  void bindShaderBuffers(uint32_t p_firstTriangle) const;
  // The triangle layout over another buffer of 32-bit triangle indices (the same vertex
  // buffers and attributes), into r_layout; p_shader as for create. False when the mesh buffer
  // has no triangle layout or the layout cannot be made.
  bool createTriangleLayout(cpr::VertexLayout& r_layout, const cpr::Buffer& p_indices, const cpr::Shader* p_shader) const;
  // Builds the cage layout (designator 7 from the mesh's cage normals, or the normal again)
  // for p_shader when it is missing or no longer matches whether the mesh has cage normals.
  // False when it could not be built.
  bool updateCageVertexLayout(const SmartReference<Mesh>& p_mesh, const cpr::Shader* p_shader);

  // Bytes per vertex record: 24 when the first texture coordinates are packed, else 28.
  uint32_t vertexStride() const;
  // numVertices records in this buffer's form (packed with texCoord0Params(), or full),
  // tangents and normals normalised. r_words holds numVertices x vertexStride() / 4 words.
  bool packVertices(uint32_t* r_words, const SmartReference<Mesh>& p_mesh) const;
  // Words 0-2 of every record (the mesh gives the count); r_positions holds 3 x numVertices.
  void unpackPositions(const uint32_t* p_records, const SmartReference<Mesh>& p_mesh, float* r_positions) const;
  // Word 4 of every record decoded as q x 2/1022 - 1.
  void unpackNormals(const uint32_t* p_records, const SmartReference<Mesh>& p_mesh, float* r_normals) const;
  // Bytes of the vertex, triangle index and wireframe index buffers.
  uint64_t gpuMemorySize() const;

  uint32_t numVertices() const { return mNumVertices; }
  uint32_t numIndices() const { return mNumIndices; }
  uint32_t numWireframeIndices() const { return mNumWireframeIndices; }
  const TexCoordParams& texCoord0Params() const { return mTexCoord0Params; }
  const TexCoordParams& texCoord1Params() const { return mTexCoord1Params; }
  // 16 or 32.
  uint32_t indexBits() const;

  const cpr::VertexLayout& vertexLayout() const { return mVertexLayout; }
  const cpr::VertexLayout& wireframeVertexLayout() const { return mWireframeVertexLayout; }
  const cpr::VertexLayout& cageVertexLayout() const { return mCageVertexLayout; }
  const cpr::Buffer& indexBuffer() const { return mIndexBuffer; }
  const cpr::Buffer& wireframeIndexBuffer() const { return mWireframeIndexBuffer; }
  const cpr::Buffer& vertexBuffer() const { return mVertexBuffer; }
  // The 32-bit words of one element of the vertex buffer's typed view: 3 for compact records
  // (a "Buffer<uint3>" binding, two elements a record), 1 for full ones ("Buffer<uint>"), 0 for
  // a buffer past the typed-view limit (raw only).
  uint32_t vertexTexelWords() const { return mVertexTexelWords; }
  // Whether the triangle index buffer also has a typed view of one triangle's three 32-bit
  // indices per element ("Buffer<uint3>"); false for 16-bit indices or past the limit.
  bool indexTriples() const { return mIndexTriples; }
  // The vertex buffer as compute passes and uploads write it.
  cpr::Buffer& vertexBuffer() { return mVertexBuffer; }
  const cpr::Buffer& texcoordSecondaryBuffer() const { return mTexcoordSecondaryBuffer; }
  const cpr::Buffer& colorBuffer() const { return mColorBuffer; }
  const cpr::Buffer& cageNormalBuffer() const { return mCageNormalBuffer; }

 private:
  bool build(const Mesh& p_mesh, const SmartReference<Mesh>& p_reference, const cpr::Shader* p_shader);
  // The attributes and vertex buffers of the triangle layout; the buffer count.
  uint32_t layoutBuffers(const cpr::Buffer* r_buffers[cpr::kMaxVertexBuffers]) const;

  uint32_t mNumVertices = 0;
  uint32_t mNumIndices = 0;
  uint32_t mNumWireframeIndices = 0;
  TexCoordParams mTexCoord0Params{0.0f, -1.0f};
  TexCoordParams mTexCoord1Params{0.0f, -1.0f};
  cpr::VertexLayout mVertexLayout;
  cpr::VertexLayout mWireframeVertexLayout;
  cpr::VertexLayout mCageVertexLayout;
  cpr::Buffer mIndexBuffer;
  cpr::Buffer mWireframeIndexBuffer;
  cpr::Buffer mVertexBuffer;
  cpr::Buffer mTexcoordSecondaryBuffer;
  cpr::Buffer mColorBuffer;
  cpr::Buffer mCageNormalBuffer;
  uint32_t mVertexTexelWords = 0;
  bool mIndexTriples = false;
};

}  // namespace orvo
