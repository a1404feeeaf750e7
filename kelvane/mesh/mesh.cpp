#include "mesh/mesh.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <new>
#include <mutex>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/text.h"
#include "mesh/positionsearch.h"

namespace orvo {

namespace {

// Import jobs build meshes on worker threads, so the counter is atomic.
std::atomic<uint64_t> g_meshIdCounter{0};

template <class T>
MeshArray<T> allocUninitialised(uint64_t p_count) {
  return allocateMeshArray<T>(p_count);
}

constexpr uint64_t kPageMappedBytes = uint64_t(4) << 20;
constexpr uint64_t kHugePage = uint64_t(2) << 20;

// Page-mapped arrays that were freed, kept for the next array of the same mapped size: opening
// a scene again, repeating an import or reading an undo step back allocates the sizes it just
// freed, and a kept mapping has its pages already (a fresh one faults in and clears every page
// on first touch). Kept pages are marked free to the kernel, which may take them back under
// memory pressure (a taken page reads as zero again); the set is bounded in bytes and count,
// the oldest going first.
class KeptMappings {
 public:
  static constexpr uint64_t kMaxBytes = uint64_t(512) << 20;
  static constexpr size_t kMaxCount = 64;

  void* take(uint64_t p_mapped) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (size_t i = m_kept.size(); i-- > 0;) {
      if (m_kept[i].bytes != p_mapped) continue;
      void* p = m_kept[i].data;
      m_keptBytes -= p_mapped;
      m_kept.erase(m_kept.begin() + ptrdiff_t(i));
      return p;
    }
    return nullptr;
  }

  void give(void* p_data, uint64_t p_mapped) {
    if (p_mapped > kMaxBytes) {
      munmap(p_data, size_t(p_mapped));
      return;
    }
    madvise(p_data, size_t(p_mapped), MADV_FREE);
    std::vector<Kept> released;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_kept.push_back({p_data, p_mapped});
      m_keptBytes += p_mapped;
      size_t drop = 0;
      while (m_keptBytes > kMaxBytes || m_kept.size() - drop > kMaxCount) m_keptBytes -= m_kept[drop++].bytes;
      released.assign(m_kept.begin(), m_kept.begin() + ptrdiff_t(drop));
      m_kept.erase(m_kept.begin(), m_kept.begin() + ptrdiff_t(drop));
    }
    for (const Kept& k : released) munmap(k.data, size_t(k.bytes));
  }

 private:
  struct Kept {
    void* data;
    uint64_t bytes;
  };
  std::mutex m_mutex;
  std::vector<Kept> m_kept;
  uint64_t m_keptBytes = 0;
};

// Never destroyed: arrays may be freed by static destructors after it would be.
KeptMappings& keptMappings() {
  static KeptMappings* s_kept = new KeptMappings();
  return *s_kept;
}

uint64_t mappedSize(uint64_t p_bytes) { return (p_bytes + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

void* allocateMeshArrayBytes(uint64_t p_bytes) {
  if (p_bytes >= kPageMappedBytes) {
    const uint64_t mapped = mappedSize(p_bytes);
    if (void* kept = keptMappings().take(mapped)) return kept;
    void* p = mmap(nullptr, size_t(mapped), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    madvise(p, size_t(mapped), MADV_HUGEPAGE);
    return p;
  }
  return ::operator new(size_t(p_bytes));
}

void MeshArrayDeleter::operator()(void* p_data) const {
  if (!p_data) return;
  if (bytes < kPageMappedBytes) ::operator delete(p_data);
  else if (keep) keptMappings().give(p_data, mappedSize(bytes));
  else munmap(p_data, size_t(mappedSize(bytes)));
}

Mesh::Mesh(const MeshDesc& p_desc) : m_desc(p_desc) {
  m_indices = allocUninitialised<uint32_t>(p_desc.numIndices);
  m_wireframeIndices = allocUninitialised<uint32_t>(p_desc.numWireframeIndices);
  newUniqueId();
}

Mesh::~Mesh() = default;

float* Mesh::setVertexAttribute(uint32_t p_slot, uint32_t p_components, const float* p_default) {
  if (p_slot >= kMeshAttributeSlots || p_components > 255) return nullptr;
  if (m_desc.numVertices == 0 || m_components[p_slot] == p_components) return m_attributes[p_slot].get();
  m_attributes[p_slot].reset();
  m_attributes[p_slot] = allocUninitialised<float>(uint64_t(m_desc.numVertices) * p_components);
  m_components[p_slot] = uint8_t(p_components);
  float* values = m_attributes[p_slot].get();
  if (p_default && values) {
    // Zeros in one pass; any other default copied into the first vertex, then doubled.
    const uint64_t count = uint64_t(m_desc.numVertices) * p_components;
    bool zero = true;
    for (uint32_t c = 0; c < p_components && zero; ++c) {
      uint32_t bits;
      std::memcpy(&bits, p_default + c, 4);
      zero = bits == 0;
    }
    if (zero) {
      std::memset(values, 0, count * 4);
    } else {
      std::memcpy(values, p_default, p_components * 4);
      for (uint64_t done = p_components; done < count;) {
        const uint64_t n = std::min(done, count - done);
        std::memcpy(values + done, values, n * 4);
        done += n;
      }
    }
  }
  return values;
}

void Mesh::clearVertexAttribute(uint32_t p_slot) {
  if (p_slot >= kMeshAttributeSlots) return;
  m_attributes[p_slot].reset();
  m_components[p_slot] = 0;
}

void Mesh::setIndexCount(uint32_t p_count) {
  if (p_count == m_desc.numIndices) return;
  m_indices = allocUninitialised<uint32_t>(p_count);
  m_desc.numIndices = p_count;
}

void Mesh::setWireframeIndexCount(uint32_t p_count) {
  if (p_count == m_desc.numWireframeIndices) return;
  m_wireframeIndices = allocUninitialised<uint32_t>(p_count);
  m_desc.numWireframeIndices = p_count;
}

void Mesh::adoptIndices(MeshArray<uint32_t> p_indices, uint32_t p_count) {
  m_indices = std::move(p_indices);
  if (p_count == 0) m_indices.reset();
  m_desc.numIndices = m_indices ? p_count : 0;
}

void Mesh::adoptWireframeIndices(MeshArray<uint32_t> p_indices, uint32_t p_count) {
  m_wireframeIndices = std::move(p_indices);
  if (p_count == 0) m_wireframeIndices.reset();
  m_desc.numWireframeIndices = m_wireframeIndices ? p_count : 0;
}

uint64_t Mesh::memorySize() const {
  uint64_t components = 0;
  for (uint32_t s = 0; s < kMeshAttributeSlots; ++s) components += m_components[s];
  return (uint64_t(m_desc.numIndices) + m_desc.numWireframeIndices + uint64_t(m_desc.numVertices) * components) * 4;
}

void Mesh::newUniqueId() { m_uniqueId = ++g_meshIdCounter; }

void Mesh::setUniqueId(uint64_t p_id) {
  m_uniqueId = p_id;
  uint64_t current = g_meshIdCounter.load();
  while (current < p_id && !g_meshIdCounter.compare_exchange_weak(current, p_id)) {
  }
}

bool Mesh::generateFusedIndexMap(std::vector<uint32_t>& r_map) const {
  const uint32_t count = m_desc.numVertices;
  const float* positions = m_attributes[MESH_ATTR_POSITION].get();
  if (count > 0 && (!positions || m_components[MESH_ATTR_POSITION] < 3)) {
    logWarning("Mesh::generateFusedIndexMap - positions have %u components, 3 are needed",
               unsigned(m_components[MESH_ATTR_POSITION]));
    r_map.clear();
    return false;
  }
  // Positions are read with a stride of 3 floats whatever the slot's component count.
  PositionSearch search;
  fuseVertexIndices(search, positions, count);
  r_map.resize(count);
  for (uint32_t i = 0; i < count; ++i) r_map[i] = i;
  // Every position's vertices are adjacent in the search's traversal order, so each run of one
  // position is what a search for it reports: its first vertex becomes the representative.
  // Vertices with a NaN coordinate are found by no search and keep themselves; the others are
  // still fused, so the partial map stays usable.
  bool placed = true;
  const PositionSearch::Point* points = search.points();
  for (uint32_t at = 0; at < count;) {
    uint32_t end = at + 1;
    while (end < count && PositionSearch::samePosition(points[end], points[at])) ++end;
    if (PositionSearch::hasNaN(points[at])) {
      if (placed) {
        uint32_t lowest = points[at].vertex;
        for (uint32_t k = at; k < count; ++k) {
          if (PositionSearch::hasNaN(points[k])) lowest = std::min(lowest, points[k].vertex);
        }
        logInfo("Mesh::generateFusedIndexMap - No search hit for vertex %u of %u", lowest, count);
      }
      placed = false;
    } else {
      for (uint32_t k = at + 1; k < end; ++k) r_map[points[k].vertex] = points[at].vertex;
    }
    at = end;
  }
  return placed;
}

bool Mesh::identifySharedVertexPositions() {
  const uint32_t count = m_desc.numVertices;
  if (fusedIndexMap.size() != count) generateFusedIndexMap(fusedIndexMap);
  if (fusedIndexMap.size() != count) {
    logWarning("Mesh::identifySharedVertexPositions - fusedIndexMap.size() still != numVertices (%zu, %u)",
               fusedIndexMap.size(), count);
    return false;
  }
  // Group slot per representative, assigned in the order representatives first appear.
  std::vector<uint32_t> groupOf(count, UINT32_MAX);
  sharedVertexPositions.clear();
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t r = fusedIndexMap[i];
    if (r == i || r >= count) continue;
    if (groupOf[r] == UINT32_MAX) {
      groupOf[r] = uint32_t(sharedVertexPositions.size());
      sharedVertexPositions.push_back({r});
    }
    sharedVertexPositions[groupOf[r]].push_back(i);
  }
  return true;
}

bool Mesh::generateDuplicateVertexMap(std::vector<uint32_t>& r_map) {
  const uint32_t count = m_desc.numVertices;
  std::vector<uint32_t> heads(2 * size_t(count));
  for (uint32_t v = 0; v < count; ++v) heads[2 * size_t(v)] = 1, heads[2 * size_t(v) + 1] = 0;
  if (sharedVertexPositions.empty()) identifySharedVertexPositions();
  for (const std::vector<uint32_t>& group : sharedVertexPositions) {
    if (group.empty()) continue;
    for (size_t k = 0; k < group.size(); ++k) {
      uint32_t member = group[k];
      if (member >= count) {
        logWarning("Mesh::generateDuplicateVertexMap - duplicateIndex %u >= numVertices %u", member, count);
        continue;
      }
      heads[2 * size_t(member)] = k == 0 ? uint32_t(group.size()) : 0;
    }
  }
  uint32_t total = 0;
  for (uint32_t v = 0; v < count; ++v) {
    if (heads[2 * size_t(v)] > 1) {
      heads[2 * size_t(v) + 1] = total;
      total += heads[2 * size_t(v)];
    }
  }
  r_map = std::move(heads);
  r_map.resize(2 * size_t(count) + total);
  for (const std::vector<uint32_t>& group : sharedVertexPositions) {
    if (group.empty() || group[0] >= count || r_map[2 * size_t(group[0])] <= 1) continue;
    size_t at = 2 * size_t(count) + r_map[2 * size_t(group[0]) + 1];
    for (uint32_t member : group) r_map[at++] = member;
  }
  return true;
}

bool Mesh::generateVertexValenceMap(std::vector<uint32_t>& r_map, bool p_fused) {
  const uint32_t count = m_desc.numVertices;
  const uint32_t triangles = m_desc.numIndices / 3;
  if (p_fused) {
    if (fusedIndexMap.size() != count) generateFusedIndexMap(fusedIndexMap);
    if (fusedIndexMap.size() != count) {
      logWarning("Mesh::generateVertexValenceMap - fusedIndexMap.size() != numVertices (%zu, %u)",
                 fusedIndexMap.size(), count);
      return false;
    }
  }
  const uint32_t* fused = p_fused ? fusedIndexMap.data() : nullptr;
  const uint32_t* index = m_indices.get();
  const size_t headWords = 2 * size_t(count);
  r_map.assign(headWords + 3 * size_t(triangles), 0);
  // A counting pass, then a filling pass: the same lists as appending triangle numbers vertex
  // by vertex in triangle order, without a growable list per vertex.
  auto key = [&](uint32_t p_corner) -> uint32_t {
    uint32_t v = index[p_corner];
    if (v >= count) return UINT32_MAX;  // broken index: listed nowhere
    return fused ? fused[v] : v;
  };
  for (uint32_t c = 0; c < 3 * triangles; ++c) {
    uint32_t k = key(c);
    if (k < count) ++r_map[2 * size_t(k)];
  }
  // Offsets, first held as the end of each list: the lists are filled from the last triangle
  // backwards, which leaves each list in ascending triangle order and each offset at its start.
  uint32_t offset = 0;
  for (uint32_t v = 0; v < count; ++v) {
    offset += r_map[2 * size_t(v)];
    r_map[2 * size_t(v) + 1] = offset;
  }
  for (uint32_t t = triangles; t-- > 0;) {
    for (uint32_t c = 3; c-- > 0;) {
      uint32_t k = key(3 * t + c);
      if (k < count) r_map[headWords + --r_map[2 * size_t(k) + 1]] = t;
    }
  }
  return true;
}

namespace {

// Logs a failure of getTrianglePatch and hands the same text to its caller; false.
bool patchFailure(std::string* r_error, const char* p_format, ...) ORVO_PRINTF(2, 3);
bool patchFailure(std::string* r_error, const char* p_format, ...) {
  char text[256];
  va_list args;
  va_start(args, p_format);
  formatToBufferV(text, int32_t(sizeof(text)), p_format, args);
  va_end(args);
  logError("Mesh::getTrianglePatch - %s", text);
  if (r_error) *r_error = std::string("Mesh::getTrianglePatch - ") + text;
  return false;
}

}  // namespace

bool Mesh::getTrianglePatch(uint32_t p_triangle, TrianglePatch& r_patch, std::string* r_error) {
  r_patch = TrianglePatch();
  r_patch.triangle = p_triangle;
  const uint32_t count = m_desc.numVertices;
  if (fusedIndexMap.size() != count) generateFusedIndexMap(fusedIndexMap);
  if (fusedIndexMap.size() != count) return patchFailure(r_error, "fusedIndexMap.size() != numVertices");
  if (vertexValenceMap.empty() && !generateVertexValenceMap(vertexValenceMap, true))
    return patchFailure(r_error, "!generateVertexValenceMap?");
  if (uint64_t(p_triangle) * 3 + 3 > m_desc.numIndices)
    return patchFailure(r_error, "triangle %u of %u does not exist", p_triangle, numTriangles());
  const uint32_t* index = m_indices.get();
  const uint32_t* corner = index + 3 * size_t(p_triangle);
  for (int c = 0; c < 3; ++c) {
    if (corner[c] >= count)
      return patchFailure(r_error, "index %u of triangle %u >= numVertices %u", corner[c], p_triangle, count);
  }
  const size_t headWords = 2 * size_t(count);
  const std::vector<uint32_t>& valence = vertexValenceMap;
  // Seams are read from the first texture coordinates; without them no edge is a seam.
  const float* uv = m_components[MESH_ATTR_TEXCOORD0] >= 2 ? m_attributes[MESH_ATTR_TEXCOORD0].get() : nullptr;
  auto rep = [&](uint32_t p_vertex) { return p_vertex < count ? fusedIndexMap[p_vertex] : UINT32_MAX; };
  auto sameUv = [&](uint32_t a, uint32_t b) { return uv[2 * size_t(a)] == uv[2 * size_t(b)] && uv[2 * size_t(a) + 1] == uv[2 * size_t(b) + 1]; };
  const uint32_t F[3] = {rep(corner[0]), rep(corner[1]), rep(corner[2])};
  for (int e = 0; e < 3; ++e) {
    const uint32_t S = F[e], E = F[(e + 1) % 3];
    if (2 * size_t(E) + 1 >= valence.size()) continue;
    const uint32_t listCount = valence[2 * size_t(E)], listStart = valence[2 * size_t(E) + 1];
    for (uint32_t k = 0; k < listCount; ++k) {
      size_t at = headWords + size_t(listStart) + k;
      if (at >= valence.size()) break;
      const uint32_t t = valence[at];
      if (t == p_triangle || uint64_t(t) * 3 + 3 > m_desc.numIndices) continue;
      const uint32_t* other = index + 3 * size_t(t);
      const int h = rep(other[1]) == E ? 1 : rep(other[2]) == E ? 2 : 0;
      if (rep(other[h]) != E || rep(other[(h + 1) % 3]) != S) continue;
      r_patch.neighbours[e] = int32_t(t);
      r_patch.neighbourCorners[e] = h;
      const uint32_t aS = corner[e], aE = corner[(e + 1) % 3];
      const uint32_t tS = other[(h + 1) % 3], tE = other[h];
      bool continuous = (aS == tS && aE == tE) || !uv || (sameUv(aS, tS) && sameUv(aE, tE));
      r_patch.texcoordContinuous[e] = continuous ? 1 : 0;
      break;
    }
  }
  return true;
}

PolyGroup findPolyGroupOfTriangle(const std::vector<PolyGroup>& p_groups, uint32_t p_triangle) {
  for (const PolyGroup& group : p_groups) {
    uint64_t first = group.indexStart / 3;
    if (p_triangle >= first && p_triangle < first + group.triangleCount) return group;
  }
  return PolyGroup{3 * p_triangle, 1};
}

}  // namespace orvo
