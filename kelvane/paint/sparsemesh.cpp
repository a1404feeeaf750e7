// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/sparsemesh.h"

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "core/log.h"
#include "cpr/bufferdesc.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "layers/projectmemoryreport.h"
#include "mesh/mesh.h"
#include "resource/shaderresource.h"
#include "scene/fourcc.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

// Finds the triangles of a sub-mesh that touch covered sectors with a compute shader, and keeps
// the resulting index buffers in a cache shared by the functions here. A request returns a cached
// mesh or queues the work; processSparseMeshRequests later builds what was queued, so that a
// repeated request finds it. A build that stops early still yields a mesh object with no
// triangles, and that object is cached like any other. The cache, the queue and the shader live in
// one static state until destroySparseMeshCache empties it.
constexpr const char* kMeshMaskShader = "data/shader/paint/meshmask.comp";
// Triangles are laid out in rows of this width for the dispatch; the 3072 in buildSparseMesh is
// this width times three indices and has to change with it.
constexpr uint32_t kRowWidth = 1024;

// The coverage is held by value, but subMesh is a plain pointer: the object has to stay alive
// until the queue is processed or cleared.
struct MeshRequest {
  uint64_t owner = 0;
  SubMeshSceneObject* subMesh = nullptr;
  SparseData_t<16, 16> coverage;
  float padding = 0.0f;
};

// The outer map key is the owner and the inner one is the result of sparseMeshKey. The two warn
// flags limit the fallback messages to one each per process; destroySparseMeshCache does not reset
// them.
struct MeshMaskState {
  std::map<uint64_t, std::map<uint64_t, SmartReference<SparseMesh>>> cache;
  std::vector<MeshRequest> queue;
  SmartReference<ShaderResource> shader;
  bool shaderAsked = false;
  bool warn32 = true;
  bool warn16 = true;
};

MeshMaskState& maskState() {
  static MeshMaskState state;
  return state;
}

// The division counts take effect on the first call only, since the shader is requested once. A
// request that failed is not repeated until destroySparseMeshCache clears shaderAsked; until then
// each call returns null and the builds end without triangles.
cpr::Shader* meshMaskShader(int p_columns, int p_rows) {
  MeshMaskState& state = maskState();
  if (!state.shaderAsked) {
    state.shaderAsked = true;
    ShaderDefines defines;
    const std::string x = std::to_string(p_columns), y = std::to_string(p_rows);
    defines.addDefine(ShaderDefine{"DIVISIONS_X", x.c_str(), ""});
    defines.addDefine(ShaderDefine{"DIVISIONS_Y", y.c_str(), ""});
    state.shader = getShaderResource(std::string(kMeshMaskShader), defines);
  }
  if (!state.shader || !state.shader->waitForShader() || !state.shader->shader().valid(false)) return nullptr;
  return &state.shader->shader();
}

bool makeBuffer(cpr::Buffer& r_buffer, const void* p_data, uint64_t p_bytes, uint8_t p_type) {
  cpr::BufferDesc desc;
  desc.data = p_data;
  desc.size = p_bytes;
  desc.shaderStride = 4;
  desc.type = p_type;
  return r_buffer.create(desc);
}

bool usable(const SubMeshSceneObject* p_subMesh, const SparseData_t<16, 16>& p_coverage) {
  return p_subMesh && p_coverage.sparse;
}

}  // namespace

// Shifting the id and the padding out byte by byte makes the hashed order the same on any host
// byte order. The padding counts by its bit pattern, so 0.0 and -0.0 give different keys. A null
// sub-mesh hashes as id 0.
uint64_t sparseMeshKey(const SubMeshSceneObject* p_subMesh, const SparseData_t<16, 16>& p_coverage, float p_padding) {
  uint8_t bytes[12];
  const uint64_t id = p_subMesh ? p_subMesh->uid : 0;
  for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(id >> (8 * i));
  uint32_t bits = 0;
  std::memcpy(&bits, &p_padding, 4);
  for (int i = 0; i < 4; ++i) bytes[8 + i] = uint8_t(bits >> (8 * i));
  return sparseFnv1(p_coverage.mapHash, bytes, sizeof(bytes));
}

// Tries a buffer that shaders can read too, then a plain index buffer. The fallback is tried on
// each failure, though its message appears once.
int fillIndexBuffer(const uint32_t* p_indices, uint32_t p_count, cpr::Buffer& r_buffer, bool p_32bit) {
  if (p_count == 0 || !p_indices) return 0;
  MeshMaskState& state = maskState();
  const uint8_t shaderReadable = cpr::BUFFER_INDEX | cpr::BUFFER_SHADER_RAW;
  if (p_32bit) {
    if (makeBuffer(r_buffer, p_indices, uint64_t(p_count) * 4, shaderReadable)) return 2;
    if (state.warn32) {
      logWarning("fillIndexBuffer !create 16 bit index buffer with shader raw flag - revert to simple index");
      state.warn32 = false;
    }
    if (makeBuffer(r_buffer, p_indices, uint64_t(p_count) * 4, cpr::BUFFER_INDEX)) return 2;
    logWarning("index buffer !created");
    return 0;
  }
  // An even number of 16-bit entries (the extra one is 0), so the buffer holds whole words.
  std::vector<uint16_t> narrow((p_count + 1) & ~1u, 0);
  // Only the low 16 bits survive, so the caller must choose 32 bits for larger indices.
  for (uint32_t i = 0; i < p_count; ++i) narrow[i] = uint16_t(p_indices[i] & 0xFFFF);
  // The size includes the padding entry: 3 indices take 4 entries, 8 bytes. A draw must therefore
  // take its index count from the triangles, not from the buffer size.
  const uint64_t bytes = uint64_t(narrow.size()) * 2;
  if (makeBuffer(r_buffer, narrow.data(), bytes, shaderReadable)) return 1;
  if (state.warn16) {
    logWarning("fillIndexBuffer !create 16 bit index buffer with shader raw flag - revert to simple index");
    state.warn16 = false;
  }
  if (makeBuffer(r_buffer, narrow.data(), bytes, cpr::BUFFER_INDEX)) return 1;
  logWarning("index buffer !created");
  return 0;
}

// Never returns null: each early exit goes through finish, which hands back the result with its
// build time and zero triangles.
SmartReference<SparseMesh> buildSparseMesh(SubMeshSceneObject* p_subMesh, const SparseData_t<16, 16>& p_coverage,
                                           float p_padding) {
  const auto start = std::chrono::steady_clock::now();
  SmartReference<SparseMesh> result(new SparseMesh());
  auto finish = [&]() {
    result->buildMilliseconds =
        float(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    return result;
  };
  if (!usable(p_subMesh, p_coverage)) return finish();
  SceneObject* parent = p_subMesh->getParent();
  if (parent && parent->getTypeCode() != fourCC("MSHO"))
    logWarning("SubMesh has somehow become the child of something other than a MeshObject");
  // This check is what makes the static_cast below valid, so it has to come first.
  if (!parent || parent->getTypeCode() != fourCC("MSHO")) return finish();
  SmartReference<Mesh> mesh = static_cast<MeshSceneObject*>(parent)->getMesh();
  if (!mesh || !mesh->indices() || mesh->numIndices() == 0) return finish();
  const uint32_t first = p_subMesh->drawItem.currentRange.indexStart;
  uint32_t count = p_subMesh->drawItem.currentRange.indexCount;
  // The sum is taken in 64 bits so that it cannot wrap. In a mesh of 300 indices, a range starting
  // at 270 with 60 indices is cut to 30, which is 10 triangles; a start past the end gives 0.
  if (uint64_t(first) + count > mesh->numIndices()) count = first < mesh->numIndices() ? mesh->numIndices() - first : 0;
  const uint32_t T = count / 3;
  if (T == 0) return finish();
  const float* uv = mesh->attribute(MESH_ATTR_TEXCOORD0);
  const uint32_t components = mesh->components(MESH_ATTR_TEXCOORD0);
  if (!uv || components < 2) return finish();
  cpr::Shader* shader = meshMaskShader(p_coverage.sectorCountX(), p_coverage.sectorCountY());
  if (!shader) return finish();

  // The range's indices (vertex numbers checked against the mesh) and the texture coordinates
  // exactly as the mesh holds them.
  const uint32_t vertices = mesh->numVertices();
  std::vector<uint32_t> indices(mesh->indices() + first, mesh->indices() + first + size_t(T) * 3);
  // An index outside the mesh becomes vertex 0, which keeps lookups inside the coordinate buffer.
  // The replaced index is also what the kept triangle carries.
  for (uint32_t& index : indices)
    if (index >= vertices) index = 0;
  // Packs two floats per vertex whatever the mesh's stride: with 4 components, vertex 3 is read
  // from uv[12] and uv[13] and stored at 6 and 7. The whole mesh is copied because the indices are
  // not renumbered.
  std::vector<float> coordinates(size_t(vertices) * 2);
  for (uint32_t v = 0; v < vertices; ++v) {
    coordinates[2 * v] = uv[size_t(v) * components];
    coordinates[2 * v + 1] = uv[size_t(v) * components + 1];
  }
  uint32_t map[256];
  for (int i = 0; i < 256; ++i) map[i] = p_coverage.sectors[i];
  const uint32_t zero = 0;
  // The flags and the counter start at zero because the readback takes any nonzero flag as a kept
  // triangle.
  std::vector<uint32_t> flagsInit(T, 0);
  cpr::Buffer counter, flags, indexData, uvData, sectorData;
  if (!makeBuffer(counter, &zero, 4, cpr::BUFFER_LOAD_STORE_RAW)) return finish();
  if (!makeBuffer(flags, flagsInit.data(), uint64_t(T) * 4, cpr::BUFFER_LOAD_STORE_RAW)) return finish();
  if (!makeBuffer(indexData, indices.data(), uint64_t(indices.size()) * 4, cpr::BUFFER_SHADER_RAW) ||
      !makeBuffer(uvData, coordinates.data(), uint64_t(coordinates.size()) * 4, cpr::BUFFER_SHADER_RAW) ||
      !makeBuffer(sectorData, map, sizeof(map), cpr::BUFFER_SHADER_RAW))
    return finish();
  // Rows needed, with a partly filled last row counted: 60000 indices are 20000 triangles, so 19
  // full rows plus one make 20. The group count below rounds 20 up to 2 groups of 16 rows.
  const uint32_t R = count / 3072 + (T % kRowWidth != 0 ? 1 : 0);
  result->dispatchGroups[0] = 64;
  result->dispatchGroups[1] = (R + 15) / 16;
  result->dispatchGroups[2] = 1;
  {
    cpr::RenderStateScope scope(true);
    cpr::OutputDesc desc;
    desc.loadStore[0].buffer = &flags;
    desc.loadStore[1].buffer = &counter;
    cpr::Output output;
    if (!output.create(desc)) return finish();
    cpr::Render::setOutput(&output);
    cpr::Render::setShader(shader);
    cpr::Render::setFloat("uPadding", p_padding);
    cpr::Render::setInt("uIndexCount", int32_t(T * 3));
    cpr::Render::setInt("uStartIndex", int32_t(first));
    cpr::Render::setInt("uWidth", int32_t(kRowWidth));
    cpr::Render::setBuffer("bIndices", &indexData);
    cpr::Render::setBuffer("bTexCoords", &uvData);
    cpr::Render::setBuffer("bSparseData", &sectorData);
    cpr::Render::dispatch(result->dispatchGroups[0], result->dispatchGroups[1], result->dispatchGroups[2]);
    // The shader and the output are unset while the local output object still exists, and before
    // the buffers are mapped for reading.
    cpr::Render::setShader(nullptr);
    cpr::Render::setOutput(nullptr);
  }
  const uint32_t* counted = static_cast<const uint32_t*>(counter.map(cpr::BUFFER_MAP_READ));
  // A counter that cannot be mapped counts as zero, which leaves the mesh empty.
  const uint32_t W = counted ? counted[0] : 0;
  if (counted) counter.unmap();
  std::vector<uint32_t> kept;
  kept.reserve(size_t(std::min(W, T)) * 3);
  if (W > 0) {
    const uint32_t* flagged = static_cast<const uint32_t*>(flags.map(cpr::BUFFER_MAP_READ));
    if (flagged) {
      // Scanning the flags in order keeps the triangles in index order, and the scan stops once W
      // are found. With flags 0, 1, 0, 1, 0 and W = 2 it ends after triangle 3 and keeps 1 and 3.
      // These numbers are relative to the start of the range, not of the mesh.
      for (uint32_t l = 0; l < T && kept.size() < size_t(W) * 3; ++l)
        if (flagged[l] != 0) {
          kept.insert(kept.end(), indices.begin() + size_t(l) * 3, indices.begin() + size_t(l) * 3 + 3);
          result->keptTriangles.push_back(l);
        }
      flags.unmap();
    }
  }
  const uint32_t keptTriangles = uint32_t(kept.size() / 3);
  if (keptTriangles > 0) {
    // With fewer than 65535 vertices the highest index is 65533, so a 16-bit buffer never contains
    // 0xFFFF, the usual strip restart value.
    const bool wide = vertices >= 0xFFFFu;
    const int made = fillIndexBuffer(kept.data(), uint32_t(kept.size()), result->indexBuffer, wide);
    result->uses16BitIndices = made == 1;
  }
  result->triangleCount = keptTriangles;
  return finish();
}

// Looks up with find and count, so asking does not create cache entries. True also for a cached
// mesh that has no triangles.
bool hasSparseMesh(uint64_t p_owner, const SubMeshSceneObject* p_subMesh, const SparseData_t<16, 16>& p_coverage,
                   float p_padding) {
  if (!usable(p_subMesh, p_coverage)) return false;
  MeshMaskState& state = maskState();
  auto owner = state.cache.find(p_owner);
  return owner != state.cache.end() && owner->second.count(sparseMeshKey(p_subMesh, p_coverage, p_padding)) != 0;
}

SmartReference<SparseMesh> getOrBuildSparseMesh(uint64_t p_owner, SubMeshSceneObject* p_subMesh,
                                                const SparseData_t<16, 16>& p_coverage, float p_padding) {
  if (!p_subMesh) return nullptr;
  // The lookup creates the slot if it is absent. Unlike requestSparseMesh, this function does not
  // test coverage.sparse: a coverage that is not sparse gets an empty mesh, which is cached.
  SmartReference<SparseMesh>& slot = maskState().cache[p_owner][sparseMeshKey(p_subMesh, p_coverage, p_padding)];
  if (!slot) slot = buildSparseMesh(p_subMesh, p_coverage, p_padding);
  return slot;
}

// Null means either that no sparse mesh applies or that one was just queued. Repeated requests
// before processing are queued again, but the later ones find the slot already filled.
SmartReference<SparseMesh> requestSparseMesh(uint64_t p_owner, SubMeshSceneObject* p_subMesh,
                                             const SparseData_t<16, 16>& p_coverage, float p_padding) {
  if (!usable(p_subMesh, p_coverage)) return nullptr;
  if (hasSparseMesh(p_owner, p_subMesh, p_coverage, p_padding))
    return getOrBuildSparseMesh(p_owner, p_subMesh, p_coverage, p_padding);
  maskState().queue.push_back(MeshRequest{p_owner, p_subMesh, p_coverage, p_padding});
  return nullptr;
}

void processSparseMeshRequests() {
  MeshMaskState& state = maskState();
  std::vector<MeshRequest> queue;
  // Taking the queue out first means that a request added during a build waits for the next call
  // and does not disturb this loop.
  queue.swap(state.queue);
  for (const MeshRequest& request : queue)
    getOrBuildSparseMesh(request.owner, request.subMesh, request.coverage, request.padding);
}

void clearSparseMeshRequests() { maskState().queue.clear(); }

size_t pendingSparseMeshRequests() { return maskState().queue.size(); }

// Meshes that callers still reference outlive the cache. Resetting shaderAsked lets the next build
// request the shader again.
void destroySparseMeshCache() {
  MeshMaskState& state = maskState();
  state.cache.clear();
  state.queue.clear();
  state.shader = nullptr;
  state.shaderAsked = false;
}

void reportSparseMeshMemory(uint64_t p_owner, ProjectMemoryReport& r_report) {
  MeshMaskState& state = maskState();
  auto owner = state.cache.find(p_owner);
  if (owner == state.cache.end()) return;
  for (const auto& entry : owner->second) {
    const SparseMesh* mesh = entry.second.get();
    // Meshes without triangles have no index buffer and add nothing to the report.
    if (!mesh || !mesh->indexBuffer.valid()) continue;
    const uint64_t bytes = mesh->indexBuffer.getDesc().size;
    r_report.categoryBytes[9] += bytes;
    r_report.totalBytes += bytes;
  }
}

}  // namespace orvo
