/*
 * Turns meshes into BVHs on the CPU, packs them with the instances of a scene into GPU buffers,
 * and binds those buffers for the trace shaders. Adding, removing or rebuilding a mesh only
 * changes its record and sets m_dirty; the shared geometry buffers are repacked by the next
 * buildScene that has instances. That repacking assigns the offsets which the instance records
 * then copy, so it has to run before they are written. Transparency data and the scatter mask are
 * set apart from the scene build. Shader defines and bindings both follow m_splitNodes and the
 * chunk shift, which the last geometry upload chose.
 */
#include "trace/generictracebackend.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "core/bounds.h"
#include "core/datafolder.h"
#include "core/log.h"
#include "cpr/render.h"
#include "mesh/mesh.h"
#include "resource/shaderdefines.h"
#include "scene/meshdrawrecord.h"
#include "scene/sceneobject.h"

namespace orvo {

namespace {

// Installed by the constructor as the device's error callback. The message may be null, and "%s"
// must not be given a null pointer.
void embreeError(void*, RTCError, const char* p_message) { logWarning("BVH builder: %s", p_message ? p_message : ""); }

// The description only points at p_data, so the array must outlive the create call that uses it.
// The format is left at its default; callers that need a typed view set it afterwards.
cpr::BufferDesc shaderBufferDesc(const void* p_data, uint64_t p_size, uint16_t p_stride) {
  cpr::BufferDesc desc;
  desc.data = p_data;
  desc.size = p_size;
  desc.shaderStride = p_stride;
  desc.type = cpr::BUFFER_SHADER;
  return desc;
}

// The comparison is exact and includes the wrap mode: a description with unit scale and no offset
// still counts as tiled when its wrap mode is 0 or 2.
bool isDefaultTiling(const TraceTransparencyDesc& p_desc) {
  return p_desc.wrapMode == 1 && p_desc.scaleU == 1.0f && p_desc.scaleV == 1.0f && p_desc.offsetU == 0.0f &&
         p_desc.offsetV == 0.0f;
}

}  // namespace

// The layer is cut to 10 bits, so 1024 would become layer 0. For example, layer 5, mode 2 and a
// scale of 2 give the index word 5 | 0x400 | 0x1000 = 0x1405.
void packTransparencyDesc(const TraceTransparencyDesc& p_desc, uint32_t& r_index, uint32_t (&r_words)[2]) {
  const bool tiled = !isDefaultTiling(p_desc);
  r_index = (p_desc.atlasLayer & 0x3FFu) | (tiled ? 0x400u : 0u) | (uint32_t(p_desc.mode) << 11);
  const uint8_t wrap = tiled ? p_desc.wrapMode : 1;
  // The wrap mode borrows the sign bits of the two half-float scales, which are clear only for
  // scales that are not negative. With scaleU 2 (0x4000), scaleV 1 (0x3C00) and wrap 0 the word is
  // 0x3C004000 | 0x8000 = 0x3C00C000. Wrap 1 sets neither bit.
  r_words[0] = uint32_t(truncateToHalf(p_desc.scaleU)) | (uint32_t(truncateToHalf(p_desc.scaleV)) << 16);
  if (wrap == 0) r_words[0] |= 0x8000u;
  if (wrap == 2) r_words[0] |= 0x80000000u;
  r_words[1] = uint32_t(truncateToHalf(p_desc.offsetU)) | (uint32_t(truncateToHalf(p_desc.offsetV)) << 16);
}

// Bit 0x20 is the only flag that affects how the tree is built. updateMesh relies on this when it
// decides whether a rebuild is needed, so a further flag read here must be compared there too.
BVHBuildSettings meshBVHSettings(uint32_t p_flags) {
  BVHBuildSettings settings;
  settings.quality = (p_flags & 0x20u) ? 1 : 2;
  return settings;
}

// Bit 0x02 is replaced, not joined, by 0x04, and it stays as it is when 0x40 is not set. For
// example, 0x42 with culling becomes 0x40 | 0x04 | 0x10 = 0x54.
uint32_t instanceRecordFlags(uint32_t p_meshFlags, bool p_cullBackFaces) {
  uint32_t flags = p_meshFlags;
  if ((flags & 0x02u) && (flags & 0x40u)) flags = (flags & ~0x02u) | 0x04u;
  if (p_cullBackFaces) flags |= 0x10u;
  return flags;
}

GenericTraceBackend::GenericTraceBackend(uint32_t p_builderThreads) {
  const std::string config = p_builderThreads > 0 ? "threads=" + std::to_string(p_builderThreads) : std::string();
  m_builderThreads = p_builderThreads;
  // A null configuration selects Embree's defaults; four threads give "threads=4". Device creation
  // can fail and leave m_device null, which isValid reports, so the error callback is set only on
  // a device that exists.
  m_device = rtcNewDevice(config.empty() ? nullptr : config.c_str());
  if (m_device) rtcSetDeviceErrorFunction(m_device, embreeError, nullptr);
}

GenericTraceBackend::~GenericTraceBackend() {
  // Releases the Embree scenes while the backend still holds the device they were made on.
  clear();
  if (m_device) rtcReleaseDevice(m_device);
}

void GenericTraceBackend::clear() {
  releaseCpuScenes(true);
  m_meshes.clear();
  // Handles start again at 1, so one given out before clear() may later name a different mesh.
  // Callers must drop their old handles.
  m_nextHandle = 1;
  for (cpr::Buffer& buffer : m_nodeBuffers) buffer.destroy();
  m_splitNodes = false;
  m_indexBuffer.destroy();
  m_vertexBuffer.destroy();
  m_scatterMaskBuffer.destroy();
  clearInstances();
  clearTransparency();
  m_dirty = false;
}

// Keeps the mesh records and, by passing false, the meshes' own Embree scenes. Only what depends
// on the instances goes, and the zeroed counts match the destroyed buffers.
void GenericTraceBackend::clearInstances() {
  releaseCpuScenes(false);
  m_instanceHandles.clear();
  m_instanceTransforms.clear();
  m_instances.clear();
  m_submeshRefs.clear();
  m_topLevel = FlatBVH();
  m_topLevelBuffer.destroy();
  m_instanceBuffer.destroy();
  m_submeshRefBuffer.destroy();
  m_topLevelCount = m_instanceCount = m_submeshRefCount = 0;
}

// Returns 0 on failure, which is never a valid handle since numbering starts at 1. The record is
// stored and m_dirty set only after the whole build succeeds, so a failed mesh leaves the backend
// unchanged. The record keeps the plain address of p_mesh, which updateMesh uses later, so the
// object must live at least as long as its record may be updated.
uint32_t GenericTraceBackend::addMesh(TraceableMesh& p_mesh, const std::vector<TraceSubMeshRange>& p_ranges,
                                      uint32_t p_flags) {
  GenericMeshRecord record;
  record.traceable = &p_mesh;
  record.mesh = p_mesh.getMesh();
  record.subMeshCount = uint32_t(p_ranges.size());
  record.flags = p_flags;
  if (!record.mesh) return 0;
  std::vector<BVHMeshRange> ranges;
  ranges.reserve(p_ranges.size());
  for (const TraceSubMeshRange& range : p_ranges) ranges.push_back({range.firstIndex, range.indexCount});
  record.ranges = ranges;
  BVHBuilder builder(meshBVHSettings(p_flags), m_device);
  if (!builder.setMeshPrimitives(p_mesh, ranges, &record.vertices, &record.bounds)) return 0;
  uint32_t counts[2] = {0, 0};
  if (!builder.build(counts)) {
    SceneObject* owner = p_mesh.getSceneObject();
    logError("GenericTraceBackend: unable to build mesh BVH for '%s'", owner ? owner->name.c_str() : "");
    return 0;
  }
  // Flattening gives the node array that is later copied to the GPU. Child links and offsets stay
  // relative to this mesh; its place in the shared buffers is not known until the upload.
  builder.flatten(record.bvh);
  logInfo("built mesh BVH: %d interior nodes, %d leaf nodes, %.2f MiB compacted size", int(counts[1]), int(counts[0]),
          double(record.bvh.nodes.size() * sizeof(BVHNode)) / 1048576.0);
  const uint32_t handle = m_nextHandle++;
  m_meshes.emplace(handle, std::move(record));
  m_dirty = true;
  return handle;
}

uint32_t GenericTraceBackend::updateMesh(uint32_t p_handle, const std::vector<TraceSubMeshRange>& p_ranges,
                                         uint32_t p_flags) {
  auto found = m_meshes.find(p_handle);
  if (found == m_meshes.end()) return p_handle;
  // While bit 0x20 is unchanged the tree can stay, and p_ranges is not read. m_dirty is not needed
  // either, because the flags reach the GPU through the instance records that each buildScene with
  // instances writes anew.
  if ((found->second.flags & 0x20u) == (p_flags & 0x20u)) {
    found->second.flags = p_flags;
    return p_handle;
  }
  // Copied out first, because erasing the record makes the iterator invalid. The rebuilt mesh gets
  // a new handle, which the caller must use from then on; if the rebuild fails the result is 0 and
  // the old mesh is gone.
  TraceableMesh* traceable = found->second.traceable;
  m_meshes.erase(found);
  releaseCpuMeshScene(p_handle);
  m_dirty = true;
  return addMesh(*traceable, p_ranges, p_flags);
}

// An unknown handle is ignored. The GPU copy of the mesh stays in the shared buffers until the
// next upload, so instances already built keep their offsets.
void GenericTraceBackend::removeMesh(uint32_t p_handle) {
  if (m_meshes.erase(p_handle)) {
    m_dirty = true;
    releaseCpuMeshScene(p_handle);
  }
}

// Works in two passes over the map: the first gives each record its offsets and sums the sizes,
// the second appends the data. The offsets are right only because both passes visit the meshes in
// the same order and pad the indices alike.
bool GenericTraceBackend::uploadMeshGeometry() {
  uint64_t nodes = 0, vertices = 0, indices = 0;
  for (auto& [handle, record] : m_meshes) {
    record.firstNode = uint32_t(nodes);
    record.firstVertex = uint32_t(vertices);
    record.firstIndex = uint32_t(indices);
    nodes += record.bvh.nodes.size();
    vertices += record.vertices.size();
    // Each mesh starts at a whole triangle, the walk's texel of three indices.
    indices += record.mesh ? (uint64_t(record.mesh->numIndices()) + 2) / 3 * 3 : 0;
  }
  std::vector<BVHNode> allNodes;
  std::vector<BVHVertex> allVertices;
  std::vector<uint32_t> allIndices;
  allNodes.reserve(nodes);
  allVertices.reserve(vertices);
  allIndices.reserve(indices);
  for (const auto& [handle, record] : m_meshes) {
    allNodes.insert(allNodes.end(), record.bvh.nodes.begin(), record.bvh.nodes.end());
    allVertices.insert(allVertices.end(), record.vertices.begin(), record.vertices.end());
    if (record.mesh) allIndices.insert(allIndices.end(), record.mesh->indices(), record.mesh->indices() + record.mesh->numIndices());
    // Applies the same rounding as the first pass: 7 indices take 9 slots, 36 stay 36. Without it
    // the firstIndex of the next mesh would not match where its indices land.
    allIndices.resize((allIndices.size() + 2) / 3 * 3, 0u);
  }
  for (cpr::Buffer& buffer : m_nodeBuffers) buffer.destroy();
  m_vertexBuffer.destroy();
  m_indexBuffer.destroy();
  // The walk reads the nodes and vertices through four-channel typed views of the buffers (one
  // 16-byte texel per load, far cheaper on the software driver than the loads of a structured
  // buffer) and the indices through a three-channel one, a triangle's corners in one load; the
  // indices are also bound as the raw buffer other programs read. A
  // binding reaches maxShaderBufferBytes and a typed view maxTypedBufferElements texels: the
  // nodes go into chunks of the largest power of two of nodes that fits both, the vertices and
  // indices must fit whole.
  const cpr::PlatformInfo& platform = cpr::Render::getPlatformInfo();
  // A typed texel is 16 bytes, hence the factor. The lower bound of one node means that a chunk
  // can hold at least one node whatever the device reports.
  const uint64_t limit = std::max<uint64_t>(
      std::min<uint64_t>(platform.maxShaderBufferBytes, platform.maxTypedBufferElements * 16), sizeof(BVHNode));
  const uint64_t nodeLimit = m_nodeBufferLimit ? std::min<uint64_t>(limit, m_nodeBufferLimit) : limit;
  // The loop tests the doubled size before it raises the shift, so 2^shift nodes always fit. With
  // 64-byte nodes and a limit of 128 MiB it stops at 21, as 2^21 * 64 bytes is exactly the limit.
  // A power of two lets a node's chunk be found with a shift.
  m_nodeChunkShift = 0;
  while ((uint64_t(2) << m_nodeChunkShift) * sizeof(BVHNode) <= nodeLimit && m_nodeChunkShift < 30) ++m_nodeChunkShift;
  const uint64_t chunkNodes = uint64_t(1) << m_nodeChunkShift;
  // Rounds up: 5,000,000 nodes in chunks of 2,097,152 need 3 chunks, the last holding 805,696. An
  // empty node array still counts as one chunk.
  const uint64_t chunks = std::max<uint64_t>(1, (allNodes.size() + chunkNodes - 1) / chunkNodes);
  // Read and cleared together, so the forced failure hits a single upload and the next one
  // proceeds normally.
  const bool failNodes = m_failNodeBuffer;
  m_failNodeBuffer = false;
  m_splitNodes = chunks > 1;
  // Nodes that need more than kNodeChunks buffers fail before anything is created, which also
  // keeps the index c within m_nodeBuffers.
  bool nodesMade = !failNodes && chunks <= kNodeChunks;
  for (uint64_t c = 0; nodesMade && c < chunks; ++c) {
    const uint64_t first = c * chunkNodes;
    // The inner minimum keeps the unsigned subtraction from wrapping below zero; the outer one
    // shortens the last chunk.
    const uint64_t count = std::min<uint64_t>(chunkNodes, allNodes.size() - std::min<uint64_t>(first, allNodes.size()));
    cpr::BufferDesc desc = shaderBufferDesc(allNodes.data() + first, count * sizeof(BVHNode), 16);
    desc.format = cpr::BUFFER_FORMAT_UINT32X4;
    nodesMade = m_nodeBuffers[c].create(desc);
  }
  if (!nodesMade) {
    // Drops the chunks already made, so that a partly created set is not left behind.
    for (cpr::Buffer& buffer : m_nodeBuffers) buffer.destroy();
    logError("GenericTraceBackend: failed to create BVH node buffer");
    return false;
  }
  // Checked against the device limit and not nodeLimit, so the test limit on node buffers does not
  // affect the vertices.
  if (allVertices.size() * sizeof(BVHVertex) > limit) {
    logError("GenericTraceBackend: failed to create BVH vertex buffer");
    return false;
  }
  cpr::BufferDesc vertexDesc = shaderBufferDesc(allVertices.data(), allVertices.size() * sizeof(BVHVertex), 16);
  vertexDesc.format = cpr::BUFFER_FORMAT_UINT32X4;
  if (!m_vertexBuffer.create(vertexDesc)) {
    logError("GenericTraceBackend: failed to create BVH vertex buffer");
    return false;
  }
  cpr::BufferDesc raw;
  // An index texel holds three 32-bit values, 12 bytes, so the 16-byte limit above does not apply.
  // Bytes and texels are checked separately here.
  if (allIndices.size() * sizeof(uint32_t) > platform.maxShaderBufferBytes ||
      allIndices.size() / 3 > platform.maxTypedBufferElements) {
    logError("GenericTraceBackend: failed to create BVH index buffer");
    return false;
  }
  raw.data = allIndices.data();
  raw.size = allIndices.size() * sizeof(uint32_t);
  raw.type = cpr::BUFFER_SHADER;
  raw.format = cpr::BUFFER_FORMAT_UINT32X3;
  if (!m_indexBuffer.create(raw)) {
    logError("GenericTraceBackend: failed to create BVH index buffer");
    return false;
  }
  return true;
}

// A failed map or unmap is not an error: control falls through to recreating the buffer. Only the
// element count is compared, so each buffer must always be used with the same stride. p_name is
// the whole message logged on failure.
bool GenericTraceBackend::updateOrCreateShaderBuffer(cpr::Buffer& r_buffer, uint32_t& r_count, const void* p_data,
                                                     uint32_t p_count, uint32_t p_stride, const char* p_name,
                                                     bool p_texels) {
  const uint64_t bytes = uint64_t(p_count) * p_stride;
  if (r_buffer.valid() && r_count == p_count) {
    if (void* mapped = r_buffer.map(cpr::BUFFER_MAP_WRITE)) {
      std::memcpy(mapped, p_data, bytes);
      if (r_buffer.unmap()) return true;
    }
  }
  r_buffer.destroy();
  // Zeroed before the create, so that after a failure the count does not describe a buffer that no
  // longer exists.
  r_count = 0;
  cpr::BufferDesc desc = shaderBufferDesc(p_data, bytes, uint16_t(p_stride));
  if (p_texels) desc.format = cpr::BUFFER_FORMAT_UINT32X4;
  if (!r_buffer.create(desc)) {
    logError("GenericTraceBackend: %s", p_name);
    return false;
  }
  r_count = p_count;
  return true;
}

// Works in stages: check the handles and compute world boxes, upload changed geometry, write the
// instance records, build the top level, then upload the scene buffers. The handles and transforms
// are checked before any member changes, so a wrong handle leaves the previous scene in place.
bool GenericTraceBackend::buildScene(const std::vector<uint32_t>& p_handles, const std::vector<matrix>& p_transforms,
                                     const TraceSceneBuildOptions& p_options) {
  if (p_handles.empty()) {
    clearInstances();
    return true;
  }
  // Surplus transforms are accepted and ignored; only the first p_handles.size() are used.
  if (p_transforms.size() < p_handles.size()) {
    logError("GenericTraceBackend: %zu transforms for %zu instances", p_transforms.size(), p_handles.size());
    return false;
  }
  // These pointers stay good because map elements do not move and nothing is inserted or erased
  // here. uploadMeshGeometry writes the offsets into the same records, so the loop that fills the
  // instances reads the new values through them.
  std::vector<const GenericMeshRecord*> records;
  std::vector<uint32_t> firstRefs;
  std::vector<BVHBounds> boxes;
  uint32_t running = 0;
  for (size_t i = 0; i < p_handles.size(); ++i) {
    auto found = m_meshes.find(p_handles[i]);
    if (found == m_meshes.end()) {
      logError("GenericTraceBackend: unknown mesh handle %u", p_handles[i]);
      return false;
    }
    const GenericMeshRecord& record = found->second;
    records.push_back(&record);
    // A running sum of the sub-mesh counts: instances with 2, 3 and 1 sub-meshes start at
    // references 0, 2 and 5.
    firstRefs.push_back(running);
    running += record.subMeshCount;
    Bounds local;
    if (record.bounds.isValid()) {
      local = Bounds{{record.bounds.lower[0], record.bounds.lower[1], record.bounds.lower[2]},
                     {record.bounds.upper[0], record.bounds.upper[1], record.bounds.upper[2]}};
    } else {
      // The mesh's own box from its first node (both children), moved by the instance.
      BVHBounds box = BVHBounds::empty();
      if (!record.bvh.nodes.empty()) {
        const BVHNode& root = record.bvh.nodes[0];
        for (int c = 0; c < 2; ++c) {
          // Each axis stores a minimum and maximum per child, so child 1 uses x[2] and x[3]. A
          // reversed pair is a child with no box and must not add to the result.
          if (root.x[c * 2] > root.x[c * 2 + 1]) continue;
          box.extend(BVHBounds{{root.x[c * 2], root.y[c * 2], root.z[c * 2]},
                               {root.x[c * 2 + 1], root.y[c * 2 + 1], root.z[c * 2 + 1]}});
        }
      }
      local = Bounds{{box.lower[0], box.lower[1], box.lower[2]}, {box.upper[0], box.upper[1], box.upper[2]}};
    }
    const Bounds world = transformBounds(local, p_transforms[i]);
    boxes.push_back(BVHBounds{{world.minimum.x, world.minimum.y, world.minimum.z},
                              {world.maximum.x, world.maximum.y, world.maximum.z}});
  }
  // Moving instances without changing meshes skips this step, so only the instance data and the
  // top level are rebuilt.
  if (m_dirty) {
    // The flag stays set when the upload fails, so the next build uploads again.
    if (!uploadMeshGeometry()) return false;
    m_dirty = false;
    // The upload may have changed whether the nodes are split. Asking here as well as at the end
    // keeps the programs in step with the node buffers even when a later stage returns false.
    requestProgramsForLayout();
  }
  // The Embree scene over the old instances no longer applies, while the per-mesh ones are kept
  // for reuse.
  releaseCpuScenes(false);
  m_instanceHandles.assign(p_handles.begin(), p_handles.end());
  m_instanceTransforms.assign(p_transforms.begin(), p_transforms.begin() + std::ptrdiff_t(p_handles.size()));
  m_instances.assign(p_handles.size(), BVHInstanceRecord{});
  m_submeshRefs.clear();
  m_submeshRefs.reserve(running);
  for (size_t i = 0; i < p_handles.size(); ++i) {
    BVHInstanceRecord& out = m_instances[i];
    // Inverted in a copy. A matrix with no inverse is replaced by the identity, so the record then
    // treats world space as the mesh's own space.
    matrix inverse = p_transforms[i];
    if (!invertAffineMatrix(inverse)) inverse = matrix::identity();
    // Drops the fourth value of each group of four: m[13] goes to inverse[10], and m[12] to m[14],
    // the translation, fill the last three places.
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 3; ++r) out.inverse[c * 3 + r] = inverse.m[c * 4 + r];
    out.firstNode = records[i]->firstNode;
    out.firstVertex = records[i]->firstVertex;
    out.firstIndex = records[i]->firstIndex;
    out.flags = instanceRecordFlags(records[i]->flags, p_options.cullBackFaces != 0);
    // Adds one entry per sub-mesh, so an entry's position minus its firstRef is the sub-mesh
    // number. With counts 2 and 3, entry 4 is {1, 2}, which is sub-mesh 2 of instance 1.
    for (uint32_t s = 0; s < records[i]->subMeshCount; ++s) m_submeshRefs.push_back({uint32_t(i), firstRefs[i]});
  }
  BVHBuildSettings settings = meshBVHSettings(0);
  BVHBuilder builder(settings, m_device);
  // Box i and firstRefs[i] both belong to instance i, so the two arrays must keep the order of
  // p_handles.
  if (!builder.setBoxPrimitives(boxes, &firstRefs) || !builder.build()) {
    logError("GenericTraceBackend: failed to build scene TLAS");
    return false;
  }
  m_topLevel = FlatBVH();
  builder.flatten(m_topLevel);
  // The instance records and the top-level nodes are also read as 16-byte texels by the walk.
  if (!updateOrCreateShaderBuffer(m_instanceBuffer, m_instanceCount, m_instances.data(), uint32_t(m_instances.size()), 64,
                                  "failed to update BVH mesh refs buffer", true))
    return false;
  // No typed view is asked for here, unlike for the instance records and top-level nodes.
  if (!updateOrCreateShaderBuffer(m_submeshRefBuffer, m_submeshRefCount, m_submeshRefs.data(),
                                  uint32_t(m_submeshRefs.size()), 8, "failed to update BVH submesh refs buffer"))
    return false;
  if (!updateOrCreateShaderBuffer(m_topLevelBuffer, m_topLevelCount, m_topLevel.nodes.data(),
                                  uint32_t(m_topLevel.nodes.size()), 64, "failed to update top level BVH buffer", true))
    return false;
  // A scene that became one instance or several needs the hemisphere trace's other walk.
  requestProgramsForLayout();
  return true;
}

// Replaces the whole mask, with one byte per element. The old buffer goes first, so after a failed
// create there is no mask.
bool GenericTraceBackend::setScatterMask(const std::vector<uint8_t>& p_mask) {
  m_scatterMaskBuffer.destroy();
  cpr::BufferDesc desc;
  desc.data = p_mask.data();
  desc.size = p_mask.size();
  desc.shaderStride = 1;
  desc.type = cpr::BUFFER_SHADER;
  desc.format = cpr::BUFFER_FORMAT_UINT8;
  return m_scatterMaskBuffer.create(desc);
}

bool GenericTraceBackend::setTransparency(cpr::Texture* p_atlas, const std::vector<TraceTransparencyDesc>& p_descs) {
  // A null atlas keeps the one set before; clearTransparency is what removes it. The backend
  // stores only the pointer, so the texture must outlive its use here.
  if (p_atlas) m_atlas = p_atlas;
  std::vector<uint32_t> indices;
  std::vector<uint32_t> packed;
  indices.reserve(p_descs.size());
  packed.reserve(p_descs.size() * 2);
  for (const TraceTransparencyDesc& desc : p_descs) {
    uint32_t index = 0, words[2] = {0, 0};
    packTransparencyDesc(desc, index, words);
    // Entry i of the index buffer and the word pair at 2 * i come from the same description, so
    // both arrays must grow together.
    indices.push_back(index);
    packed.push_back(words[0]);
    packed.push_back(words[1]);
  }
  m_transparencyIndexBuffer.destroy();
  m_transparencyDescBuffer.destroy();
  if (!m_transparencyIndexBuffer.create(shaderBufferDesc(indices.data(), indices.size() * 4, 4))) {
    logError("GenericTraceBackend: failed to create transparency index buffer");
    return false;
  }
  if (!m_transparencyDescBuffer.create(shaderBufferDesc(packed.data(), packed.size() * 4, 8))) {
    logError("GenericTraceBackend: failed to create transparency sample desc buffer");
    return false;
  }
  return true;
}

void GenericTraceBackend::clearTransparency() {
  // With no atlas, bindSceneResources skips the transparency bindings, so the destroyed buffers
  // are not bound.
  m_atlas = nullptr;
  m_transparencyIndexBuffer.destroy();
  m_transparencyDescBuffer.destroy();
}

// The defines reflect the node split at the time of the call. A shader built earlier has to be
// built again when traceRayLibraryLayout changes, or it would look for nodes in the wrong buffers.
void GenericTraceBackend::addTraceRayLibrary(ShaderDefines& r_defines, const TraceRayOptions& p_options) {
  // The library file is found through the data folder (the working folder's "data" when none
  // is known), so a shader traces from whatever folder the program runs in.
  std::string path = dataFilePath("data/shader/trace/generic/traceRay");
  // A relative path is put after the working folder: with "/work" it becomes
  // "/work/data/shader/trace/generic/traceRay". When getcwd fails, "." stands in and the path
  // stays relative.
  if (path.empty() || path[0] != '/') {
    char folder[4096];
    path = std::string(getcwd(folder, sizeof(folder)) ? folder : ".") + "/" + path;
  }
  for (char& c : path)
    if (c == '\\') c = '/';
  r_defines.groups.push_back(ShaderDefineGroup{path, {}});
  r_defines.addDefine({"TraceBackendGeneric", "", ""});
  if (p_options.acceptFirstHit) r_defines.addDefine({"TraceAcceptFirstHit", "", ""});
  if (p_options.cullBackFaces) r_defines.addDefine({"TraceCullBackFaces", "", ""});
  if (p_options.traceObject) r_defines.addDefine({"TraceObject", "", ""});
  if (m_splitNodes) r_defines.addDefine({"TraceSplitNodes", "", ""});
  // Cutout and dither may both be on; either one also brings in the shared TraceTransparency
  // define.
  if (p_options.transparencyCutout || p_options.transparencyDither) {
    r_defines.addDefine({"TraceTransparency", "", ""});
    if (p_options.transparencyCutout) r_defines.addDefine({"TraceTransparencyCutout", "", ""});
    if (p_options.transparencyDither) r_defines.addDefine({"TraceTransparencyDither", "", ""});
  }
}

// The slot is ignored, since the resources are the same for each program. Only the transparency
// options matter here, and they must match those the shader was built with.
void GenericTraceBackend::bindTraceRay(uint32_t, const TraceRayOptions& p_options) {
  bindSceneResources(p_options.transparencyCutout || p_options.transparencyDither);
}

void GenericTraceBackend::bindSceneResources(bool p_transparency) {
  cpr::Render::setBuffer("RT_TopLevelBVH", &m_topLevelBuffer);
  cpr::Render::setBuffer("RT_BVHMeshRefs", &m_instanceBuffer);
  // The same buffers are bound under a second name, so a shader can read them as 16-byte texels or
  // as structured records.
  cpr::Render::setBuffer("RT_TopLevelTexels", &m_topLevelBuffer);
  cpr::Render::setBuffer("RT_MeshRefTexels", &m_instanceBuffer);
  cpr::Render::setBuffer("RT_BVHSubmeshRefs", &m_submeshRefBuffer);
  cpr::Render::setBuffer("RT_BVHNodes", &m_nodeBuffers[0]);
  // Chunks that are not in use are bound to the first, so every binding is valid.
  cpr::Render::setBuffer("RT_BVHNodes1", m_nodeBuffers[1].valid() ? &m_nodeBuffers[1] : &m_nodeBuffers[0]);
  cpr::Render::setBuffer("RT_BVHNodes2", m_nodeBuffers[2].valid() ? &m_nodeBuffers[2] : &m_nodeBuffers[0]);
  cpr::Render::setBuffer("RT_BVHNodes3", m_nodeBuffers[3].valid() ? &m_nodeBuffers[3] : &m_nodeBuffers[0]);
  // Locates a node among the chunks: with a shift of 21, node 5,000,000 lies in chunk 5,000,000 >>
  // 21 = 2, at position 805,696.
  cpr::Render::setInt("uTraceNodeChunkShift", int32_t(m_nodeChunkShift));
  cpr::Render::setBuffer("RT_Vertices", &m_vertexBuffer);
  cpr::Render::setBuffer("RT_Indices", &m_indexBuffer);
  cpr::Render::setBuffer("RT_VertexTexels", &m_vertexBuffer);
  cpr::Render::setBuffer("RT_IndexTexels", &m_indexBuffer);
  if (p_transparency && m_atlas) {
    cpr::Render::setTexture("RT_TransparencyAtlas", m_atlas);
    cpr::Render::setBuffer("RT_TransparencyIndices", &m_transparencyIndexBuffer);
    cpr::Render::setBuffer("RT_TransparencySampleDescs", &m_transparencyDescBuffer);
  }
}

}  // namespace orvo
