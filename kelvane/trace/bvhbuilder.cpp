#include "trace/bvhbuilder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/log.h"
#include "core/rangeworkers.h"
#include "cpr/buffer.h"
#include "mesh/mesh.h"
#include "mesh/meshbuffer.h"
#include "scene/meshdrawrecord.h"

namespace orvo {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
// Trees of at least this many interior nodes are flattened on several threads, cut this deep.
constexpr uint32_t kParallelFlattenNodes = 1u << 16;
constexpr uint32_t kFlattenCutDepth = 8;

// Interior node in Embree's build memory (binary): marker -1, child count, children, boxes,
// then the number of interior nodes of its subtree (itself included), set with the children:
// Embree sets a node's children once their subtrees are complete. With these counts every
// node's place in the pre-order is known before flattening (a node at n has its first child
// at n + 1 and its second after the first's subtree), so subtrees are flattened side by side
// straight into the node array.
struct BVHTempNode2 {
  int32_t marker;
  uint32_t childCount;
  void* children[2];
  float bounds[2][6];
  uint32_t subtreeNodes;
};
static_assert(sizeof(BVHTempNode2) == 80, "binary temporary node");

bool isInterior(const void* p_child) { return p_child && *static_cast<const int32_t*>(p_child) == -1; }

uint32_t subtreeNodesOf(const void* p_child) {
  return isInterior(p_child) ? static_cast<const BVHTempNode2*>(p_child)->subtreeNodes : 0u;
}

// Leaf in Embree's build memory: its primitive count (first, so that it never reads as the
// interior marker), then its first reference, or with leaves of one primitive that primitive's
// geometry and primitive ids (no reference array is filled then).
struct BVHTempLeaf {
  uint32_t count;
  uint32_t firstReference;
  uint32_t geomID;
  uint32_t primID;
};

float sanitize(float p_value) { return std::isnormal(p_value) ? p_value : 0.0f; }

#if !defined(__SSE2__)
bool isFiniteBox(const RTCBounds& p_box) {
  return std::isfinite(p_box.lower_x) && std::isfinite(p_box.lower_y) && std::isfinite(p_box.lower_z) &&
         std::isfinite(p_box.upper_x) && std::isfinite(p_box.upper_y) && std::isfinite(p_box.upper_z) &&
         p_box.lower_x <= p_box.upper_x && p_box.lower_y <= p_box.upper_y && p_box.lower_z <= p_box.upper_z;
}
#endif

float* lowerOf(RTCBounds& r_box) { return &r_box.lower_x; }
float* upperOf(RTCBounds& r_box) { return &r_box.upper_x; }

}  // namespace

BVHBounds BVHBounds::empty() { return BVHBounds{{kInf, kInf, kInf}, {-kInf, -kInf, -kInf}}; }

bool BVHBounds::isValid() const {
  return upper[0] >= lower[0] && upper[1] >= lower[1] && upper[2] >= lower[2];
}

void BVHBounds::extend(const float p_point[3]) {
  for (int a = 0; a < 3; ++a) {
    lower[a] = std::min(lower[a], p_point[a]);
    upper[a] = std::max(upper[a], p_point[a]);
  }
}

void BVHBounds::extend(const BVHBounds& p_box) {
  for (int a = 0; a < 3; ++a) {
    lower[a] = std::min(lower[a], p_box.lower[a]);
    upper[a] = std::max(upper[a], p_box.upper[a]);
  }
}

BVHBuilder::BVHBuilder(const BVHBuildSettings& p_settings, RTCDevice p_device) : m_settings(p_settings), m_device(p_device) {
  if (m_device) rtcRetainDevice(m_device);
}

BVHBuilder::~BVHBuilder() {
  releaseTree(true);
  std::free(m_primitives);
  if (m_device) rtcReleaseDevice(m_device);
}

void BVHBuilder::releaseTree(bool p_clearReferences) {
  if (m_bvh) rtcReleaseBVH(m_bvh);
  m_bvh = nullptr;
  m_root = nullptr;
  if (p_clearReferences) m_references.clear();
}

void BVHBuilder::reset() {
  releaseTree(true);
  m_primitiveCount = 0;
  m_nextReference = 0;
  m_leafCount = 0;
  m_interiorCount = 0;
  m_triPositions = nullptr;
  m_triIndices = nullptr;
  m_triStride = 3;
  m_deformedCopy.clear();
  m_triCorners.reset();
}

void BVHBuilder::getStats(uint32_t& r_leaves, uint32_t& r_interior) const {
  r_leaves = m_leafCount;
  r_interior = m_interiorCount;
}

void BVHBuilder::reservePrimitives(size_t p_capacity) {
  if (p_capacity <= m_primitiveCapacity) return;
  void* grown = std::aligned_alloc(32, p_capacity * sizeof(RTCBuildPrimitive));
  if (!grown) throw std::bad_alloc();
  if (m_primitives) {
    std::memcpy(grown, m_primitives, m_primitiveCount * sizeof(RTCBuildPrimitive));
    std::free(m_primitives);
  }
  m_primitives = static_cast<RTCBuildPrimitive*>(grown);
  m_primitiveCapacity = p_capacity;
}

bool BVHBuilder::setMeshPrimitives(const Mesh& p_mesh, const std::vector<BVHMeshRange>& p_ranges,
                                   std::vector<BVHVertex>* r_vertices, BVHBounds* r_bounds, const float* p_deformed,
                                   uint32_t p_deformedStride) {
  reset();
  return fillMeshPrimitives(p_mesh, p_ranges, r_vertices, r_bounds, p_deformed, p_deformedStride,
                            p_deformed != nullptr);
}

bool BVHBuilder::setMeshPrimitives(TraceableMesh& p_mesh, const std::vector<BVHMeshRange>& p_ranges,
                                   std::vector<BVHVertex>* r_vertices, BVHBounds* r_bounds) {
  reset();
  const SmartReference<Mesh> mesh = p_mesh.getMesh();
  if (!mesh) return false;
  if (!p_mesh.isDeformed()) return fillMeshPrimitives(*mesh, p_ranges, r_vertices, r_bounds, nullptr, 3, false);
  // The deformation passes wrote the mesh buffer's vertex records: read them back whole. A
  // buffer that cannot be mapped, or holds fewer records than the mesh has vertices, leaves the
  // mesh's own positions.
  const float* positions = nullptr;
  uint32_t stride = 3;
  const MeshDrawRecord* record = p_mesh.getTransform();
  MeshBuffer* buffer = record ? record->meshBuffer.get() : nullptr;
  if (buffer && buffer->vertexBuffer().valid()) {
    cpr::Buffer& vertices = buffer->vertexBuffer();
    const uint32_t recordFloats = buffer->vertexStride() / 4;
    const uint64_t bytes = vertices.getDesc().size;
    if (const void* mapped = vertices.map(cpr::BUFFER_MAP_READ)) {
      if (recordFloats >= 3 && bytes / (uint64_t(recordFloats) * 4) >= mesh->numVertices()) {
        m_deformedCopy.resize(size_t(bytes / 4));
        std::memcpy(m_deformedCopy.data(), mapped, m_deformedCopy.size() * 4);
        positions = m_deformedCopy.data();
        stride = recordFloats;
      }
      vertices.unmap();
    }
  }
  return fillMeshPrimitives(*mesh, p_ranges, r_vertices, r_bounds, positions, stride, true);
}

bool BVHBuilder::fillMeshPrimitives(const Mesh& p_mesh, const std::vector<BVHMeshRange>& p_ranges,
                                    std::vector<BVHVertex>* r_vertices, BVHBounds* r_bounds, const float* p_positions,
                                    uint32_t p_stride, bool p_deformed) {
  uint64_t triangles = 0;
  for (const BVHMeshRange& range : p_ranges) {
    // A range past the index array reads nothing that is not there.
    if (uint64_t(range.firstIndex) + range.indexCount > p_mesh.numIndices()) {
      logError("BVH builder: sub-mesh range %u+%u lies outside the mesh's %u indices", range.firstIndex,
               range.indexCount, p_mesh.numIndices());
      return false;
    }
    triangles += range.indexCount / 3;
  }
  if (triangles == 0) return false;
  const uint32_t* indices = p_mesh.indices();
  const float* positions = p_mesh.attribute(MESH_ATTR_POSITION);
  uint32_t stride = p_mesh.components(MESH_ATTR_POSITION);
  const bool deformed = p_deformed;
  if (p_positions) {
    positions = p_positions;
    stride = p_stride;
  }
  if (deformed && m_settings.quality > 1) m_settings.quality = 1;
  if (!positions || stride < 3) {
    logError("BVH builder: the mesh has no positions");
    return false;
  }
  const uint32_t vertexCount = p_mesh.numVertices();

  reservePrimitives(m_settings.quality >= 2 ? triangles * 2 : triangles);
  // Triangle g of all ranges is primitive g; ranges start at the running sums of their counts.
  std::vector<uint64_t> starts(p_ranges.size() + 1, 0);
  for (size_t r = 0; r < p_ranges.size(); ++r) starts[r + 1] = starts[r] + p_ranges[r].indexCount / 3;
  m_primitiveCount = size_t(triangles);
  const bool keep = m_settings.quality >= 2 && m_settings.keepTriangles;
  // The split callback takes the triangle at primitive id x 3 of the index array.
  if (keep) m_triCorners.reset(new float[size_t(p_mesh.numIndices() / 3) * 12]);
  std::atomic<bool> allValid{true};
  // Each range of triangles accumulates its own bounds; their union is the same in any order.
  constexpr uint32_t kTrianglesPerRange = 16384;
  std::vector<BVHBounds> partial(size_t((triangles + kTrianglesPerRange - 1) / kTrianglesPerRange), BVHBounds::empty());
  RTCBuildPrimitive* primitives = m_primitives;
  float* corners = m_triCorners.get();
  forEachRange(uint32_t(partial.size()), 1, [&](uint32_t p_first, uint32_t p_end) {
    for (uint32_t chunk = p_first; chunk < p_end; ++chunk) {
      const uint64_t begin = uint64_t(chunk) * kTrianglesPerRange;
      const uint64_t end = std::min<uint64_t>(begin + kTrianglesPerRange, triangles);
      size_t r = size_t(std::upper_bound(starts.begin(), starts.end(), begin) - starts.begin()) - 1;
      BVHBounds accumulated = BVHBounds::empty();
      for (uint64_t g = begin; g < end; ++g) {
        while (g >= starts[r + 1]) ++r;
        const BVHMeshRange& range = p_ranges[r];
        const uint32_t t = uint32_t(g - starts[r]);
        const uint32_t* tri = indices + range.firstIndex + t * 3;
        float lower[3] = {kInf, kInf, kInf}, upper[3] = {-kInf, -kInf, -kInf};
        for (int c = 0; c < 3; ++c) {
          // An index past the vertices counts as the origin instead of reading outside the array.
          const float origin[3] = {0, 0, 0};
          const float* p = tri[c] < vertexCount ? positions + size_t(tri[c]) * stride : origin;
          for (int a = 0; a < 3; ++a) {
            lower[a] = std::min(lower[a], p[a]);
            upper[a] = std::max(upper[a], p[a]);
          }
        }
        for (int a = 0; a < 3; ++a) {
          lower[a] = sanitize(lower[a]);
          upper[a] = sanitize(upper[a]);
          // An infinite corner whose bound became 0 can leave the box inverted (x in 7..inf gives
          // 7..0), which the builder cannot take: on that axis the box is that of the corners
          // with every coordinate that is not a normal number counted as 0.
          if (lower[a] > upper[a]) {
            lower[a] = kInf;
            upper[a] = -kInf;
            for (int c = 0; c < 3; ++c) {
              const float value = tri[c] < vertexCount ? sanitize(positions[size_t(tri[c]) * stride + a]) : 0.0f;
              lower[a] = std::min(lower[a], value);
              upper[a] = std::max(upper[a], value);
            }
          }
        }
        RTCBuildPrimitive& prim = primitives[g];
        prim.lower_x = lower[0];
        prim.lower_y = lower[1];
        prim.lower_z = lower[2];
        prim.upper_x = upper[0];
        prim.upper_y = upper[1];
        prim.upper_z = upper[2];
        prim.geomID = uint32_t(r);
        prim.primID = range.firstIndex / 3 + t;
        if (deformed) {
          accumulated.extend(BVHBounds{{prim.lower_x, prim.lower_y, prim.lower_z}, {prim.upper_x, prim.upper_y, prim.upper_z}});
        }
        if (keep) {
          const uint32_t* kept = indices + size_t(prim.primID) * 3;
          float* out = corners + size_t(prim.primID) * 12;
          for (int c = 0; c < 3; ++c) {
            if (kept[c] >= vertexCount) {
              allValid = false;
              break;
            }
            std::memcpy(out + c * 4, positions + size_t(kept[c]) * stride, 3 * sizeof(float));
            out[c * 4 + 3] = 0.0f;
          }
        }
      }
      partial[chunk] = accumulated;
    }
  });
  if (deformed && r_bounds) {
    for (const BVHBounds& box : partial) r_bounds->extend(box);
  }

  if (r_vertices) {
    r_vertices->resize(vertexCount);
    const float* uv = p_mesh.components(MESH_ATTR_TEXCOORD0) >= 2 ? p_mesh.attribute(MESH_ATTR_TEXCOORD0) : nullptr;
    const uint32_t uvStride = p_mesh.components(MESH_ATTR_TEXCOORD0);
    BVHVertex* vertices = r_vertices->data();
    forEachRange(vertexCount, 65536, [&](uint32_t p_first, uint32_t p_end) {
      for (uint32_t v = p_first; v < p_end; ++v) {
        const float* p = positions + size_t(v) * stride;
        BVHVertex& out = vertices[v];
        out.x = p[0];
        out.y = p[1];
        out.z = p[2];
        out.uv = uv ? uint32_t(truncateToHalf(uv[size_t(v) * uvStride])) |
                          (uint32_t(truncateToHalf(uv[size_t(v) * uvStride + 1])) << 16)
                    : 0u;
      }
    });
  }

  if (keep) {
    m_triIndices = indices;
    m_triPositions = positions;
    m_triStride = stride;
    // A kept triangle with an index past the vertices: splits read the kept arrays, which check.
    if (!allValid) m_triCorners.reset();
  }
  m_triangleVertexCount = vertexCount;
  return true;
}

bool BVHBuilder::setBoxPrimitives(const std::vector<BVHBounds>& p_boxes, const std::vector<uint32_t>* p_geometryIds) {
  reset();
  if (p_geometryIds && p_geometryIds->size() < p_boxes.size()) {
    logError("BVH builder: %zu geometry ids for %zu boxes", p_geometryIds->size(), p_boxes.size());
    return false;
  }
  reservePrimitives(m_settings.quality >= 2 ? p_boxes.size() * 2 : p_boxes.size());
  for (size_t i = 0; i < p_boxes.size(); ++i) {
    RTCBuildPrimitive& prim = m_primitives[m_primitiveCount++];
    prim.lower_x = p_boxes[i].lower[0];
    prim.lower_y = p_boxes[i].lower[1];
    prim.lower_z = p_boxes[i].lower[2];
    prim.upper_x = p_boxes[i].upper[0];
    prim.upper_y = p_boxes[i].upper[1];
    prim.upper_z = p_boxes[i].upper[2];
    prim.geomID = p_geometryIds ? (*p_geometryIds)[i] : 0u;
    prim.primID = uint32_t(i);
  }
  return true;
}

void* BVHBuilder::runBuild(bool p_splits) {
  m_bvh = rtcNewBVH(m_device);
  if (!m_bvh) return nullptr;
  RTCBuildArguments args = rtcDefaultBuildArguments();
  args.buildQuality = m_settings.quality <= 0   ? RTC_BUILD_QUALITY_LOW
                      : m_settings.quality == 1 ? RTC_BUILD_QUALITY_MEDIUM
                                                : RTC_BUILD_QUALITY_HIGH;
  args.buildFlags = m_settings.dynamic ? RTC_BUILD_FLAG_DYNAMIC : RTC_BUILD_FLAG_NONE;
  args.maxBranchingFactor = m_settings.maxBranchingFactor;
  args.maxDepth = m_settings.maxDepth;
  args.sahBlockSize = m_settings.sahBlockSize;
  args.minLeafSize = m_settings.minLeafSize;
  args.maxLeafSize = m_settings.maxLeafSize;
  args.traversalCost = m_settings.traversalCost;
  args.intersectionCost = m_settings.intersectionCost;
  args.bvh = m_bvh;
  args.primitives = m_primitives;
  args.primitiveCount = m_primitiveCount;
  args.primitiveArrayCapacity = m_primitiveCapacity;
  args.createNode = createNode2;
  args.setNodeChildren = setChildren2;
  args.setNodeBounds = setBounds2;
  args.createLeaf = createLeaf;
  args.splitPrimitive = p_splits ? (m_triIndices ? splitTriangle : splitBox) : nullptr;
  args.buildProgress = nullptr;
  args.userPtr = this;
  m_nextReference = 0;
  for (uint32_t k = 0; k < kCounterSlots; ++k) {
    m_counterSlots[k].leaves.store(0, std::memory_order_relaxed);
    m_counterSlots[k].interior.store(0, std::memory_order_relaxed);
  }
  // Leaves of one primitive keep it in the leaf itself; only larger leaves take references.
  if (m_settings.maxLeafSize != 1) {
    m_references.assign(m_primitiveCapacity, 0);
  } else {
    m_references.clear();
  }
  void* root = rtcBuildBVH(&args);
  uint32_t leaves = 0, interior = 0;
  for (uint32_t k = 0; k < kCounterSlots; ++k) {
    leaves += m_counterSlots[k].leaves.load(std::memory_order_relaxed);
    interior += m_counterSlots[k].interior.load(std::memory_order_relaxed);
  }
  m_leafCount = leaves;
  m_interiorCount = interior;
  return root;
}

BVHBuilder::CounterSlot& BVHBuilder::counterSlot(BVHBuilder* p_builder) {
  static std::atomic<uint32_t> s_nextSlot{0};
  thread_local const uint32_t t_slot = s_nextSlot.fetch_add(1, std::memory_order_relaxed) % kCounterSlots;
  return p_builder->m_counterSlots[t_slot];
}

bool BVHBuilder::build(uint32_t* r_counts) {
  releaseTree(true);
  m_leafCount = 0;
  m_interiorCount = 0;
  // Flattening is defined for binary trees only.
  if (m_settings.maxBranchingFactor != 2 || m_primitiveCount == 0 || !m_device) return false;
  void* root = runBuild(true);
  if (!root) {
    m_leafCount = 0;
    m_interiorCount = 0;
    if (m_settings.quality >= 2) {
      releaseTree(false);
      logWarning("BVH builder: failed to build SBVH; retrying without spatial splits");
      root = runBuild(false);
    }
  }
  if (!root) {
    m_leafCount = 0;
    m_interiorCount = 0;
    releaseTree(true);
    return false;
  }
  m_root = root;
  m_references.resize(m_nextReference);
  if (r_counts) {
    r_counts[0] = m_leafCount;
    r_counts[1] = m_interiorCount;
  }
  return true;
}

void* BVHBuilder::createNode2(RTCThreadLocalAllocator p_alloc, unsigned int p_childCount, void* p_user) {
  if (p_childCount == 0) return nullptr;
  auto* node = static_cast<BVHTempNode2*>(rtcThreadLocalAlloc(p_alloc, sizeof(BVHTempNode2), 8));
  if (!node) return nullptr;
  std::memset(node, 0, sizeof(*node));
  node->marker = -1;
  counterSlot(static_cast<BVHBuilder*>(p_user)).interior.fetch_add(1, std::memory_order_relaxed);
  return node;
}

void BVHBuilder::setChildren2(void* p_node, void** p_children, unsigned int p_count, void*) {
  auto* node = static_cast<BVHTempNode2*>(p_node);
  node->childCount = 0;
  node->subtreeNodes = 1;
  for (unsigned int i = 0; i < p_count && i < 2; ++i) {
    node->children[i] = p_children[i];
    if (p_children[i]) ++node->childCount;
    node->subtreeNodes += subtreeNodesOf(p_children[i]);
  }
}

void BVHBuilder::setBounds2(void* p_node, const RTCBounds** p_bounds, unsigned int p_count, void*) {
  auto* node = static_cast<BVHTempNode2*>(p_node);
  for (unsigned int i = 0; i < p_count && i < 2; ++i) {
    const RTCBounds& b = *p_bounds[i];
    const float box[6] = {b.lower_x, b.lower_y, b.lower_z, b.upper_x, b.upper_y, b.upper_z};
    std::memcpy(node->bounds[i], box, sizeof(box));
  }
}

void* BVHBuilder::createLeaf(RTCThreadLocalAllocator p_alloc, const RTCBuildPrimitive* p_prims, size_t p_count,
                             void* p_user) {
  if (p_count == 0) return nullptr;
  auto* self = static_cast<BVHBuilder*>(p_user);
  auto* leaf = static_cast<BVHTempLeaf*>(rtcThreadLocalAlloc(p_alloc, sizeof(BVHTempLeaf), 4));
  if (!leaf) return nullptr;
  leaf->count = uint32_t(p_count);
  leaf->geomID = p_prims[0].geomID;
  leaf->primID = p_prims[0].primID;
  leaf->firstReference = 0;
  if (self->m_settings.maxLeafSize != 1) {
    const uint32_t first = self->m_nextReference.fetch_add(uint32_t(p_count));
    // The reference array holds one slot per primitive of the array's capacity; spatial splits
    // never make more references than that.
    for (size_t i = 0; i < p_count && first + i < self->m_references.size(); ++i)
      self->m_references[first + i] = (BVHLeafReference(p_prims[i].geomID) << 32) | p_prims[i].primID;
    leaf->firstReference = first;
  }
  counterSlot(self).leaves.fetch_add(1, std::memory_order_relaxed);
  return leaf;
}

void BVHBuilder::splitBox(const RTCBuildPrimitive* p_prim, unsigned int p_dim, float p_pos, RTCBounds* r_left,
                          RTCBounds* r_right, void*) {
  const RTCBounds box{p_prim->lower_x, p_prim->lower_y, p_prim->lower_z, 0.0f,
                      p_prim->upper_x, p_prim->upper_y, p_prim->upper_z, 0.0f};
  *r_left = box;
  *r_right = box;
  upperOf(*r_left)[p_dim] = p_pos;
  lowerOf(*r_right)[p_dim] = p_pos;
}

void BVHBuilder::splitTriangle(const RTCBuildPrimitive* p_prim, unsigned int p_dim, float p_pos, RTCBounds* r_left,
                               RTCBounds* r_right, void* p_user) {
  const auto* self = static_cast<const BVHBuilder*>(p_user);
  // The three corners, x y z 0 each.
  float kept[12];
  const float* corner = kept;
  if (self->m_triCorners) {
    corner = &self->m_triCorners[size_t(p_prim->primID) * 12];
  } else {
    const uint32_t* tri = self->m_triIndices + size_t(p_prim->primID) * 3;
    for (int c = 0; c < 3; ++c) {
      if (tri[c] >= self->m_triangleVertexCount) {
        splitBox(p_prim, p_dim, p_pos, r_left, r_right, p_user);
        return;
      }
      std::memcpy(kept + c * 4, self->m_triPositions + size_t(tri[c]) * self->m_triStride, 3 * sizeof(float));
      kept[c * 4 + 3] = 0.0f;
    }
  }
  // Each side's box grows by the corners on its side of the plane and by the points where the
  // edges cross it, then is clipped by the primitive's box. (Minimum and maximum as
  // std::min(box, point) and std::max(box, point) take them; MINPS and MAXPS with the point
  // first are the same operations, lane by lane.)
#if defined(__SSE2__)
  const __m128 inf = _mm_set1_ps(kInf), negInf = _mm_set1_ps(-kInf);
  __m128 leftLower = inf, leftUpper = negInf, rightLower = inf, rightUpper = negInf;
  for (int e = 0; e < 3; ++e) {
    const float* a = corner + e * 4;
    const float* b = corner + ((e + 1) % 3) * 4;
    const __m128 va = _mm_loadu_ps(a);
    if (a[p_dim] <= p_pos) {
      leftLower = _mm_min_ps(va, leftLower);
      leftUpper = _mm_max_ps(va, leftUpper);
    }
    if (a[p_dim] >= p_pos) {
      rightLower = _mm_min_ps(va, rightLower);
      rightUpper = _mm_max_ps(va, rightUpper);
    }
    if ((a[p_dim] < p_pos && p_pos < b[p_dim]) || (a[p_dim] > p_pos && p_pos > b[p_dim])) {
      const float t = std::clamp((p_pos - a[p_dim]) / (b[p_dim] - a[p_dim]), 0.0f, 1.0f);
      const __m128 cross = _mm_add_ps(va, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(b), va), _mm_set1_ps(t)));
      leftLower = _mm_min_ps(cross, leftLower);
      leftUpper = _mm_max_ps(cross, leftUpper);
      rightLower = _mm_min_ps(cross, rightLower);
      rightUpper = _mm_max_ps(cross, rightUpper);
    }
  }
  const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  // The primitive's box as two loads: the fourth lanes (its ids) are masked off below.
  const __m128 primLower = _mm_loadu_ps(&p_prim->lower_x);
  const __m128 primUpper = _mm_loadu_ps(&p_prim->upper_x);
  // std::max(side, primitive) and std::min(side, primitive); the fourth lanes stay 0.
  const __m128 lowers[2] = {_mm_and_ps(_mm_max_ps(primLower, leftLower), xyz), _mm_and_ps(_mm_max_ps(primLower, rightLower), xyz)};
  const __m128 uppers[2] = {_mm_and_ps(_mm_min_ps(primUpper, leftUpper), xyz), _mm_and_ps(_mm_min_ps(primUpper, rightUpper), xyz)};
  // Coordinates that are not finite (the primitive's box was sanitised) or a side the real
  // triangle does not reach fall back to splitting the box, so no box holds NaN or is inverted.
  // Both sides are tested at once.
  const __m128 zero = _mm_setzero_ps();
  auto valid = [&](int p_side) {
    return _mm_and_ps(_mm_and_ps(_mm_cmpeq_ps(_mm_sub_ps(lowers[p_side], lowers[p_side]), zero),
                                 _mm_cmpeq_ps(_mm_sub_ps(uppers[p_side], uppers[p_side]), zero)),
                      _mm_cmple_ps(lowers[p_side], uppers[p_side]));
  };
  if ((_mm_movemask_ps(_mm_and_ps(valid(0), valid(1))) & 7) != 7) {
    splitBox(p_prim, p_dim, p_pos, r_left, r_right, p_user);
    return;
  }
  _mm_storeu_ps(&r_left->lower_x, lowers[0]);
  _mm_storeu_ps(&r_left->upper_x, uppers[0]);
  _mm_storeu_ps(&r_right->lower_x, lowers[1]);
  _mm_storeu_ps(&r_right->upper_x, uppers[1]);
#else
  BVHBounds left = BVHBounds::empty(), right = BVHBounds::empty();
  for (int e = 0; e < 3; ++e) {
    const float* a = corner + e * 4;
    const float* b = corner + ((e + 1) % 3) * 4;
    if (a[p_dim] <= p_pos) left.extend(a);
    if (a[p_dim] >= p_pos) right.extend(a);
    if ((a[p_dim] < p_pos && p_pos < b[p_dim]) || (a[p_dim] > p_pos && p_pos > b[p_dim])) {
      const float t = std::clamp((p_pos - a[p_dim]) / (b[p_dim] - a[p_dim]), 0.0f, 1.0f);
      const float cross[3] = {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
      left.extend(cross);
      right.extend(cross);
    }
  }
  const float primLower[3] = {p_prim->lower_x, p_prim->lower_y, p_prim->lower_z};
  const float primUpper[3] = {p_prim->upper_x, p_prim->upper_y, p_prim->upper_z};
  auto clip = [&](const BVHBounds& p_side, RTCBounds& r_out) {
    for (int a = 0; a < 3; ++a) {
      lowerOf(r_out)[a] = std::max(p_side.lower[a], primLower[a]);
      upperOf(r_out)[a] = std::min(p_side.upper[a], primUpper[a]);
    }
    r_out.align0 = 0.0f;
    r_out.align1 = 0.0f;
  };
  clip(left, *r_left);
  clip(right, *r_right);
  if (!isFiniteBox(*r_left) || !isFiniteBox(*r_right)) splitBox(p_prim, p_dim, p_pos, r_left, r_right, p_user);
#endif
}

void BVHBuilder::flatten(FlatBVH& r_target) const {
  if (m_settings.maxLeafSize > 1 && &r_target.references != &m_references) r_target.references = m_references;
  r_target.nodes.clear();
  if (!m_root) return;
  if (m_primitiveCount == 1) {
    const RTCBuildPrimitive& p = m_primitives[0];
    BVHNode node{};
    node.x[0] = p.lower_x;
    node.x[1] = p.upper_x;
    node.y[0] = p.lower_y;
    node.y[1] = p.upper_y;
    node.z[0] = p.lower_z;
    node.z[1] = p.upper_z;
    node.x[2] = node.y[2] = node.z[2] = kInf;
    node.x[3] = node.y[3] = node.z[3] = -kInf;
    node.code[0] = m_settings.maxLeafSize != 1 ? 1u : p.geomID;
    node.code[1] = 0;
    node.index[0] = m_settings.maxLeafSize != 1 ? 0u : p.primID;
    node.index[1] = 0;
    r_target.nodes.push_back(node);
    return;
  }
  const uint32_t count = static_cast<const BVHTempNode2*>(m_root)->subtreeNodes;
  r_target.nodes.resize(count);
  BVHNode* nodes = r_target.nodes.data();
  if (count < kParallelFlattenNodes) {
    flattenNode(m_root, 0, nodes);
    return;
  }
  // A large tree: the nodes above the cut are written first, then the subtrees below it on
  // worker threads, each at its own place in the array.
  std::vector<std::pair<const void*, uint32_t>> cut;
  flattenNode(m_root, 0, nodes, kFlattenCutDepth, &cut);
  forEachRange(uint32_t(cut.size()), 1, [&](uint32_t p_first, uint32_t p_end) {
    for (uint32_t k = p_first; k < p_end; ++k) flattenNode(cut[k].first, cut[k].second, nodes);
  });
}

void BVHBuilder::flattenNode(const void* p_node, uint32_t p_index, BVHNode* r_nodes, uint32_t p_cutDepth,
                             std::vector<std::pair<const void*, uint32_t>>* r_cut) const {
  const auto* node = static_cast<const BVHTempNode2*>(p_node);
  BVHNode& out = r_nodes[p_index];
  uint32_t next = p_index + 1;
  for (int c = 0; c < 2; ++c) {
    out.x[c * 2] = node->bounds[c][0];
    out.x[c * 2 + 1] = node->bounds[c][3];
    out.y[c * 2] = node->bounds[c][1];
    out.y[c * 2 + 1] = node->bounds[c][4];
    out.z[c * 2] = node->bounds[c][2];
    out.z[c * 2 + 1] = node->bounds[c][5];
    out.code[c] = 0;
    out.index[c] = 0;
    const void* child = node->children[c];
    if (!child) {
      out.x[c * 2] = out.y[c * 2] = out.z[c * 2] = kInf;
      out.x[c * 2 + 1] = out.y[c * 2 + 1] = out.z[c * 2 + 1] = -kInf;
    } else if (isInterior(child)) {
      out.code[c] = kBVHInteriorNode;
      out.index[c] = next;
      if (!r_cut) {
        flattenNode(child, next, r_nodes);
      } else if (p_cutDepth <= 1) {
        r_cut->emplace_back(child, next);
      } else {
        flattenNode(child, next, r_nodes, p_cutDepth - 1, r_cut);
      }
      next += static_cast<const BVHTempNode2*>(child)->subtreeNodes;
    } else {
      const auto* leaf = static_cast<const BVHTempLeaf*>(child);
      if (m_settings.maxLeafSize == 1) {
        out.code[c] = leaf->geomID;
        out.index[c] = leaf->primID;
      } else {
        out.code[c] = leaf->count;
        out.index[c] = leaf->firstReference;
      }
    }
  }
}

}  // namespace orvo
