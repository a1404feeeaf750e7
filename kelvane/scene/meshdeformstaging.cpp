// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "scene/meshdeformstaging.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/log.h"
#include "cpr/render.h"
#include "material/materialcreate.h"
#include "material/materialmeshbuffer.h"
#include "material/materialresource.h"
#include "mesh/mesh.h"
#include "mesh/meshbuffer.h"
#include "mesh/meshmeasure.h"

namespace orvo {

namespace {

constexpr float kDefaultNormal[3] = {0.0f, 0.0f, 1.0f};
constexpr float kDefaultTangent[3] = {1.0f, 0.0f, 0.0f};

// The vertex's three components of a slot, or null when the slot has fewer.
const float* vector3(const Mesh& p_mesh, uint32_t p_slot, uint32_t p_vertex) {
  // Returns a pointer into the mesh's own array, not a copy, and does not check p_vertex against
  // the vertex count. Stepping by the slot's component count lets wider slots work: with 4
  // components, vertex 2 starts at float 8 and its fourth value is ignored.
  const float* values = p_mesh.attribute(p_slot);
  const uint32_t components = p_mesh.components(p_slot);
  return values && components >= 3 ? values + size_t(p_vertex) * components : nullptr;
}

bool finite3(const float* p_vector) {
  return std::isfinite(p_vector[0]) && std::isfinite(p_vector[1]) && std::isfinite(p_vector[2]);
}

// An inverted box, minimum above maximum, stands for "no bounds". The first point merged into it
// by min and max replaces both ends.
void emptyBounds(float r_min[3], float r_max[3]) {
  for (int a = 0; a < 3; ++a) {
    r_min[a] = std::numeric_limits<float>::infinity();
    r_max[a] = -std::numeric_limits<float>::infinity();
  }
}

}  // namespace

// Null counts as non-finite here, and a single bad component replaces the whole vector rather than
// just that component.
uint32_t packStagingFrameVector(const float* p_vector, const float p_default[3]) {
  const float* v = p_vector && finite3(p_vector) ? p_vector : p_default;
  return packNormal(v[0], v[1], v[2]);
}

// The bounds arrays have no initializer in the class, so they must be filled here before boundsMin
// or boundsMax is read.
MeshDeformStaging::MeshDeformStaging() { emptyBounds(mBoundsMin, mBoundsMax); }

MeshDeformStaging::~MeshDeformStaging() { reset(); }

void MeshDeformStaging::reset() {
  for (cpr::Buffer* buffer : {&mPositionsIN, &mTangentsNormalsIN, &mTexCoordsIN, &mDuplicateVertexMapIN,
                              &mDuplicateVertexListIN, &mFusedVertexValenceMapIN, &mTriangleIndicesIN, &mFusedIndexMapIN})
    buffer->destroy();
  // The renderer keeps a plain pointer to the current output. It has to be cleared before mOutput
  // goes, or it would dangle after the destructor; another object's output is left current.
  if (cpr::Render::getOutput() == &mOutput) cpr::Render::setOutput(nullptr);
  mOutput.destroy();
  mSubmeshVertexSets.clear();
  mCPUData.release();
  mRestBuffer.reset();
  emptyBounds(mBoundsMin, mBoundsMax);
}

bool MeshDeformStaging::setInputBuffer(const uint32_t* p_words, uint32_t p_count, cpr::Buffer& r_target) {
  // Keeps the buffer from ever being created with zero size, so an input without data can still be
  // bound. Three words give 12 bytes, none give these 16.
  static const uint32_t kZeros[4] = {0, 0, 0, 0};
  cpr::BufferDesc desc;
  desc.data = p_count && p_words ? p_words : kZeros;
  desc.size = p_count && p_words ? uint64_t(p_count) * 4 : sizeof(kZeros);
  desc.type = cpr::BUFFER_SHADER;
  desc.shaderStride = 4;
  if (!r_target.create(desc)) {
    logWarning("MeshDeformStaging::setInputBuffer - !buffer.create");
    return false;
  }
  return true;
}

bool MeshDeformStaging::setDuplicateVertexMap(const std::vector<uint32_t>& p_words) {
  if (setInputBuffer(p_words.data(), uint32_t(p_words.size()), mDuplicateVertexMapIN)) return true;
  logWarning("MeshDeformStaging::setDuplicateVertexMap - !setInputBuffer");
  return false;
}

bool MeshDeformStaging::setDuplicateVertexList(const std::vector<uint32_t>& p_words) {
  if (setInputBuffer(p_words.data(), uint32_t(p_words.size()), mDuplicateVertexListIN)) return true;
  logWarning("MeshDeformStaging::setDuplicateVertexList - !setInputBuffer");
  return false;
}

bool MeshDeformStaging::setOutput(MeshBuffer& p_meshBuffer) {
  cpr::OutputDesc desc;
  desc.loadStore[0].buffer = &p_meshBuffer.vertexBuffer();
  // A failed output is destroyed so that valid() stays false and the next setShaderBuffers tries
  // again.
  if (!p_meshBuffer.vertexBuffer().valid() || !mOutput.create(desc)) {
    mOutput.destroy();
    logWarning("MeshDeformStaging::setOutput - !create output mesh buffer");
    return false;
  }
  return true;
}

bool MeshDeformStaging::preparePositions(const Mesh& p_mesh) {
  const uint32_t n = p_mesh.numVertices();
  // The byte size is the only cache test: 1000 vertices match 12000 bytes. Moved vertices keep the
  // same size and are not noticed here, which is why meshVerticesChanged destroys this buffer.
  if (mPositionsIN.valid() && mPositionsIN.getDesc().size == uint64_t(n) * 12) return true;
  std::vector<float> positions(size_t(n) * 3, 0.0f);
  for (uint32_t v = 0; v < n; ++v) {
    // A mesh without usable positions keeps the zeros the array was filled with.
    const float* p = vector3(p_mesh, MESH_ATTR_POSITION, v);
    if (p) std::memcpy(positions.data() + size_t(v) * 3, p, 12);
  }
  std::vector<uint32_t> words(positions.size());
  // The float bits are carried over unchanged. Copying them, rather than casting the pointer,
  // respects the aliasing rules.
  std::memcpy(words.data(), positions.data(), words.size() * 4);
  return setInputBuffer(words.data(), uint32_t(words.size()), mPositionsIN);
}

bool MeshDeformStaging::prepareTangentsNormals(const Mesh& p_mesh) {
  const uint32_t n = p_mesh.numVertices();
  if (mTangentsNormalsIN.valid() && mTangentsNormalsIN.getDesc().size == uint64_t(n) * 8) return true;
  std::vector<uint32_t> words(size_t(n) * 2, 0);
  // Slot presence and component count belong to the whole mesh, so probing vertex 0 answers for
  // every vertex. Both slots are needed, and the loop may then use their pointers without a null
  // test.
  const bool frames = vector3(p_mesh, MESH_ATTR_TANGENT, 0) && vector3(p_mesh, MESH_ATTR_BITANGENT, 0);
  for (uint32_t v = 0; v < n; ++v) {
    const float* given = vector3(p_mesh, MESH_ATTR_NORMAL, v);
    // The fallback is chosen before packing so that the handedness test below sees the same normal
    // that is stored. The default (0, 0, 1) packs to components 511, 511 and 1022.
    const float* normal = given && finite3(given) ? given : kDefaultNormal;
    words[size_t(v) * 2 + 1] = packStagingFrameVector(normal, kDefaultNormal);
    if (!frames) continue;
    const float* tangent = vector3(p_mesh, MESH_ATTR_TANGENT, v);
    const float* bitangent = vector3(p_mesh, MESH_ATTR_BITANGENT, v);
    if (!finite3(tangent)) tangent = kDefaultTangent;
    // The finite test comes first, so a broken bitangent never reaches the handedness computation
    // and leaves the flag at 0.
    const bool right = finite3(bitangent) && tangentHandedness(tangent, bitangent, normal);
    words[size_t(v) * 2] = packTangent(tangent[0], tangent[1], tangent[2], right ? 1u : 0u);
  }
  return setInputBuffer(words.data(), uint32_t(words.size()), mTangentsNormalsIN);
}

bool MeshDeformStaging::prepareTexCoords(const SmartReference<Mesh>& p_mesh) {
  const uint32_t n = p_mesh->numVertices();
  // Uses the parameters of the last build: 100 vertices expect 400 bytes packed or 800 as floats.
  // Before the first build the buffer is invalid, so the initial parameters do not matter.
  const uint64_t expected = uint64_t(n) * (mInputTexCoordParams.isPacked() ? 4 : 8);
  if (mTexCoordsIN.valid() && mTexCoordsIN.getDesc().size == expected) return true;
  mInputTexCoordParams = computeTexCoordParams(p_mesh, MESH_ATTR_TEXCOORD0);
  std::vector<uint32_t> words;
  if (mInputTexCoordParams.isPacked()) {
    words.resize(n);
    packTexCoords(p_mesh, MESH_ATTR_TEXCOORD0, mInputTexCoordParams, words.data());
  } else {
    // Floats only when the slot has two or more components (fewer give packed parameters).
    const uint32_t components = p_mesh->components(MESH_ATTR_TEXCOORD0);
    const float* uv = p_mesh->attribute(MESH_ATTR_TEXCOORD0);
    words.resize(size_t(n) * 2);
    // Takes the first two components and steps over the rest: with 3 components, vertex 5 copies
    // floats 15 and 16.
    for (uint32_t v = 0; v < n; ++v) std::memcpy(words.data() + size_t(v) * 2, uv + size_t(v) * components, 8);
  }
  return setInputBuffer(words.data(), uint32_t(words.size()), mTexCoordsIN);
}

bool MeshDeformStaging::setShaderBuffers(const SmartReference<Mesh>& p_mesh, MeshBuffer& p_meshBuffer,
                                         const SubmeshRange* p_range, uint32_t& r_work) {
  r_work = 0;
  if (!p_mesh) return false;
  if (!mOutput.valid() && !setOutput(p_meshBuffer)) {
    logWarning("MeshDeformStaging::setShaderBuffers - !setupOutput");
    return false;
  }
  const Mesh& mesh = *p_mesh;
  const uint32_t n = mesh.numVertices();
  // Everything that can make the call fail is done before the first bind. Inputs built before a
  // failure stay cached for the next attempt.
  if (!preparePositions(mesh) || !prepareTangentsNormals(mesh) || !prepareTexCoords(p_mesh)) return false;

  SubmeshVertexSet* set = nullptr;
  // A range with the full index count is handled as the whole mesh and needs no set. If making a
  // set fails, the call does not: it falls through to processing all vertices.
  if (p_range && p_range->indexCount != mesh.numIndices()) {
    set = getSubmeshVertexSet(p_mesh, *p_range);
    if (!set) logWarning("MeshDeformStaging::setShaderBuffers - !getSubmeshVertexSet");
  }
  if (set) {
    // A set of no vertices has no buffer: the positions stand in, and nothing is read.
    cpr::Render::setBuffer("vertexIndicesIN", set->buffer.valid() ? &set->buffer : &mPositionsIN);
    cpr::Render::setInt("uUseVertexIndices", 1);
    cpr::Render::setInt("uNumPositions", int32_t(set->vertices.size()));
    // This can be 0 while the call still returns true, so the caller must not take success to mean
    // there is work.
    r_work = uint32_t(set->vertices.size());
  } else {
    cpr::Render::setBuffer("vertexIndicesIN", &mPositionsIN);
    cpr::Render::setInt("uUseVertexIndices", 0);
    cpr::Render::setInt("uNumPositions", int32_t(n));
    r_work = n;
  }
  cpr::Render::setInt("uTotalVertices", int32_t(n));
  cpr::Render::setBuffer("bufferPositionsIN", &mPositionsIN);
  cpr::Render::setBuffer("bufferTangentsNormalsIN", &mTangentsNormalsIN);
  cpr::Render::setBuffer("bufferTexCoordsIN", &mTexCoordsIN);
  // The input was packed with this staging's parameters and the output records use the mesh
  // buffer's, so the shader is given both pairs.
  const float input[2] = {mInputTexCoordParams.offset, mInputTexCoordParams.range};
  const float output[2] = {p_meshBuffer.texCoord0Params().offset, p_meshBuffer.texCoord0Params().range};
  cpr::Render::setVec2Array("uInputMeshTexCoords0Params", input, 1);
  cpr::Render::setVec2Array("uOutputMeshTexCoords0Params", output, 1);
  cpr::Render::setOutput(&mOutput, -1);
  return true;
}

SubmeshVertexSet* MeshDeformStaging::getSubmeshVertexSet(const SmartReference<Mesh>& p_mesh,
                                                         const SubmeshRange& p_range) {
  // The key is the range alone, not the mesh, so cached sets hold only while the index array is
  // unchanged; reset drops them.
  for (const auto& set : mSubmeshVertexSets)
    if (set->firstIndex == p_range.firstIndex && set->indexCount == p_range.indexCount) return set.get();
  if (!p_mesh) return nullptr;
  const Mesh& mesh = *p_mesh;
  // Summed in 64 bits because 32 would wrap: 4294967290 + 10 would become 4 and pass as a valid
  // end.
  const uint64_t end = uint64_t(p_range.firstIndex) + p_range.indexCount;
  // With 100 indices, a range of 90 + 30 walks 90 to 99, and one starting at 120 walks nothing.
  const uint32_t first = std::min(p_range.firstIndex, mesh.numIndices());
  const uint32_t last = uint32_t(std::min<uint64_t>(end, mesh.numIndices()));
  if (end > mesh.numIndices())
    logWarning("MeshDeformStaging::getSubmeshVertexSet - range %u + %u reaches past the %u indices, clamped",
               p_range.firstIndex, p_range.indexCount, mesh.numIndices());
  auto set = std::make_unique<SubmeshVertexSet>();
  // The requested range is stored, not the clamped one, so the same request finds this set again
  // and does not repeat the warning.
  set->firstIndex = p_range.firstIndex;
  set->indexCount = p_range.indexCount;
  const uint32_t n = mesh.numVertices();
  std::vector<uint8_t> taken(n, 0);
  const uint32_t* indices = mesh.indices();
  for (uint32_t i = first; i < last; ++i) {
    const uint32_t vertex = indices[i];
    // Indices 4, 2, 4, 7 give the list 4, 2, 7.
    if (vertex >= n || taken[vertex]) continue;
    taken[vertex] = 1;
    set->vertices.push_back(vertex);
  }
  // An empty set is still cached, without a buffer. One whose buffer failed is dropped, so the
  // next call retries it.
  if (set->vertices.empty()) {
    logWarning("MeshDeformStaging::getSubmeshVertexSet - no affected vertices?");
  } else if (!setInputBuffer(set->vertices.data(), uint32_t(set->vertices.size()), set->buffer)) {
    logWarning("MeshDeformStaging::getSubmeshVertexSet - !setupInputBuffer");
    return nullptr;
  }
  mSubmeshVertexSets.push_back(std::move(set));
  // The sets are held by pointer, so this address survives growth of the vector and stays good
  // until reset.
  return mSubmeshVertexSets.back().get();
}

bool MeshDeformStaging::updateCPUMeshBuffer(const SmartReference<Mesh>& p_mesh, const MeshBuffer& p_meshBuffer) {
  if (!p_mesh) {
    logWarning("MeshDeformStaging::updateCPUMeshBuffer !fillBuffer");
    return false;
  }
  // Rounds the stride down to whole words, the unit cpuData reports. 1000 vertices of 24 bytes
  // need 24000.
  const uint64_t bytes = uint64_t(p_mesh->numVertices()) * (p_meshBuffer.vertexStride() / 4) * 4;
  if (bytes == 0) {  // nothing to pack (and nothing a push could upload)
    mCPUData.release();
    return true;
  }
  // The records are packed where the push copies them from; memory a pending copy still reads
  // is never written (prepare moves to other memory then).
  void* records = mCPUData.prepare(bytes);
  // Releasing on failure keeps partly packed records from being pushed later.
  if (!records || !p_meshBuffer.packVertices(static_cast<uint32_t*>(records), p_mesh)) {
    mCPUData.release();
    logWarning("MeshDeformStaging::updateCPUMeshBuffer !fillBuffer");
    return false;
  }
  return true;
}

bool MeshDeformStaging::pushCPUToGPU(cpr::Buffer& r_target) {
  if (mCPUData.empty()) {
    logWarning("MeshDeformStaging::pushCPUToGPU - !data");
    return false;
  }
  if (!r_target.valid() || !r_target.uploadFrom(mCPUData, mCPUData.size(), 0)) {
    logWarning("MeshDeformStaging::pushCPUToGPU - !bufferData");
    return false;
  }
  // Set only after a successful upload, whichever buffer was the target. From then on
  // getMeshBuffer hands out the rest buffer.
  mVertexDataStaged = true;
  return true;
}

void MeshDeformStaging::meshVerticesChanged(const SmartReference<Mesh>& p_mesh, const MeshBuffer& p_objectBuffer) {
  mPositionsIN.destroy();
  mTangentsNormalsIN.destroy();
  if (!mRestBuffer) return;
  // The CPU copy can be uploaded as it stands only if vertex count, stride and texture coordinate
  // parameters all match; otherwise the rest buffer's records would be misread.
  const TexCoordParams& rest = mRestBuffer->texCoord0Params();
  const TexCoordParams& packed = p_objectBuffer.texCoord0Params();
  const bool sameForm = p_mesh && mRestBuffer->numVertices() == p_mesh->numVertices() &&
                        mRestBuffer->vertexStride() == p_objectBuffer.vertexStride() &&
                        std::memcmp(&rest, &packed, sizeof(TexCoordParams)) == 0;
  // Dropping the rest buffer is the fallback for a failed push too; getMeshBuffer builds a new
  // one, with bounds, when next asked.
  if (!sameForm || mCPUData.empty() || !pushCPUToGPU(mRestBuffer->vertexBuffer())) {
    mRestBuffer.reset();
    emptyBounds(mBoundsMin, mBoundsMax);
    return;
  }
  if (!computeMeshBounds(p_mesh, mBoundsMin, mBoundsMax)) emptyBounds(mBoundsMin, mBoundsMax);
}

bool MeshDeformStaging::restoreFromMesh(const SmartReference<Mesh>& p_mesh, MeshBuffer& p_meshBuffer) {
  // Flags change only after both steps succeed, so a failed restore still reports the buffer as
  // deformed. The push leaves mVertexDataStaged set.
  if (!updateCPUMeshBuffer(p_mesh, p_meshBuffer) || !pushCPUToGPU(p_meshBuffer.vertexBuffer())) return false;
  mGPUDeformed = false;
  mNormalsComputed = false;
  return true;
}

SmartReference<MeshBuffer> MeshDeformStaging::getMeshBuffer(const SmartReference<Mesh>& p_objectMesh,
                                                            const SmartReference<MeshBuffer>& p_objectMeshBuffer) {
  if (!mVertexDataStaged || !p_objectMesh) return p_objectMeshBuffer;
  if (!mRestBuffer) {
    // Refreshes the CPU copy from the mesh. The result is not checked because the rest buffer is
    // built from the mesh itself.
    if (mGPUDeformed && p_objectMeshBuffer) updateCPUMeshBuffer(p_objectMesh, *p_objectMeshBuffer);
    // The scene's own "Default", as the mesh object buffers itself: the cursor footprint draws
    // through this buffer, and drawing must never add a material to the scene.
    mRestBuffer = createMeshBuffer(p_objectMesh, createMaterial(nullptr, nullptr, true));
    if (!mRestBuffer) {
      logWarning("MeshDeformStaging::getMeshBuffer - !mRestBuffer");
      return mRestBuffer;
    }
    if (!computeMeshBounds(p_objectMesh, mBoundsMin, mBoundsMax)) emptyBounds(mBoundsMin, mBoundsMax);
  }
  return mRestBuffer;
}

}  // namespace orvo
