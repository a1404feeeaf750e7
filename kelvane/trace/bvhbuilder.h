// BVHBuilder: binary bounding-volume hierarchies built on the CPU through Embree's BVH-builder
// API and flattened into the 64-byte node records the compute tracer reads.
//
// One builder per build: construct with settings and an Embree device, give it the triangles
// of a mesh (setMeshPrimitives) or a list of boxes (setBoxPrimitives), build, flatten into a
// FlatBVH, destroy. Embree calls the node and leaf callbacks from its own worker threads inside
// build(); everything else runs on the caller's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include <embree3/rtcore.h>

#include "image/pixelformats.h"

namespace orvo {

class Mesh;
class TraceableMesh;

struct BVHBuildSettings {
  int32_t quality = 2;  // 0 low, 1 medium, 2 high (spatial splits)
  bool dynamic = false;
  bool keepTriangles = true;  // at high quality, split real triangles instead of their boxes
  uint32_t maxBranchingFactor = 2;
  uint32_t maxDepth = 64;
  uint32_t sahBlockSize = 1;
  uint32_t minLeafSize = 1;
  uint32_t maxLeafSize = 1;
  float traversalCost = 0.5f;
  float intersectionCost = 1.0f;
};

// The GPU node: two children's boxes stored by axis, then per child a code and an index.
// Code 0xFFFFFFFF: interior, index = its node. Leaf with leaf size 1: code = geometry id,
// index = primitive id; otherwise code = primitive count, index = first leaf reference.
struct BVHNode {
  float x[4];  // child 0 lower, child 0 upper, child 1 lower, child 1 upper
  float y[4];
  float z[4];
  uint32_t code[2];
  uint32_t index[2];
};
static_assert(sizeof(BVHNode) == 64, "BVHNode is a 64-byte GPU record");
constexpr uint32_t kBVHInteriorNode = 0xFFFFFFFFu;

// The GPU vertex of a mesh BVH: position, then the first texture coordinates as two
// truncated half floats (u in the low 16 bits).
struct BVHVertex {
  float x, y, z;
  uint32_t uv;
};
static_assert(sizeof(BVHVertex) == 16, "BVHVertex is a 16-byte GPU record");

// Geometry id in the high 32 bits, primitive id in the low 32 bits.
using BVHLeafReference = uint64_t;

// An allocator whose resize leaves new elements default-initialised (for the node record:
// unset) instead of zeroing them; the flattening writes every node it makes room for, so a
// large tree's nodes are not written twice on the calling thread.
template <class T>
struct BVHDefaultInitAllocator : std::allocator<T> {
  using std::allocator<T>::allocator;
  template <class U>
  struct rebind {
    using other = BVHDefaultInitAllocator<U>;
  };
  template <class U>
  void construct(U* p_where) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p_where)) U;
  }
  template <class U, class... Args>
  void construct(U* p_where, Args&&... p_args) {
    ::new (static_cast<void*>(p_where)) U(std::forward<Args>(p_args)...);
  }
};
using BVHNodeArray = std::vector<BVHNode, BVHDefaultInitAllocator<BVHNode>>;

struct FlatBVH {
  BVHNodeArray nodes;
  std::vector<BVHLeafReference> references;  // only when leaves may hold several primitives
};

// Lower x, y, z then upper x, y, z; empty = +infinity lower, -infinity upper.
struct BVHBounds {
  float lower[3];
  float upper[3];
  static BVHBounds empty();
  bool isValid() const;  // upper >= lower on every axis
  void extend(const float p_point[3]);
  void extend(const BVHBounds& p_box);
};

// One triangle range of a mesh's index array; its position in the range list is the geometry id.
struct BVHMeshRange {
  uint32_t firstIndex = 0;
  uint32_t indexCount = 0;
};

class BVHBuilder {
 public:
  BVHBuilder(const BVHBuildSettings& p_settings, RTCDevice p_device);
  ~BVHBuilder();
  BVHBuilder(const BVHBuilder&) = delete;
  BVHBuilder& operator=(const BVHBuilder&) = delete;

  // Resets the builder and takes one primitive per triangle of the ranges (geometry id = range
  // number, primitive id = first index / 3 + triangle number); bound components that are not
  // normal numbers become 0. Positions come from p_deformed (p_deformedStride floats per vertex)
  // when given, else from the mesh; deformed positions lower high quality to medium and add the
  // triangle boxes to r_bounds (when given). With r_vertices, one BVHVertex per mesh vertex.
  // False when the ranges hold no triangle or reach past the mesh's indices.
  bool setMeshPrimitives(const Mesh& p_mesh, const std::vector<BVHMeshRange>& p_ranges,
                         std::vector<BVHVertex>* r_vertices, BVHBounds* r_bounds, const float* p_deformed = nullptr,
                         uint32_t p_deformedStride = 3);
  // The same over a traceable mesh's current triangles: while its deformed flag is up they are
  // those of its GPU-deformed vertex buffer, read back into a copy the builder owns (the first
  // three floats of each mesh-buffer record); a buffer that cannot be read gives the mesh's
  // own positions. Either deformed case builds at medium quality at most and adds the triangle
  // boxes to r_bounds. False without a mesh or a triangle.
  bool setMeshPrimitives(TraceableMesh& p_mesh, const std::vector<BVHMeshRange>& p_ranges,
                         std::vector<BVHVertex>* r_vertices, BVHBounds* r_bounds);
  // Resets the builder and takes one primitive per box (primitive id = box index, geometry id =
  // the id of the same index, 0 without a list). False with an error when the id list is
  // shorter than the box list.
  bool setBoxPrimitives(const std::vector<BVHBounds>& p_boxes, const std::vector<uint32_t>* p_geometryIds);
  // Builds the tree; r_counts (when given) gets the leaf and interior node counts.
  bool build(uint32_t* r_counts = nullptr);
  // Writes the tree of the last successful build.
  void flatten(FlatBVH& r_target) const;

  void reset();
  void releaseTree(bool p_clearReferences);
  void getStats(uint32_t& r_leaves, uint32_t& r_interior) const;
  void* getRoot() const { return m_root; }
  const BVHBuildSettings& settings() const { return m_settings; }
  uint32_t primitiveCount() const { return uint32_t(m_primitiveCount); }

 private:
  static void* createNode2(RTCThreadLocalAllocator, unsigned int, void*);
  static void setChildren2(void*, void**, unsigned int, void*);
  static void setBounds2(void*, const RTCBounds**, unsigned int, void*);
  static void* createLeaf(RTCThreadLocalAllocator, const RTCBuildPrimitive*, size_t, void*);
  static void splitBox(const RTCBuildPrimitive*, unsigned int, float, RTCBounds*, RTCBounds*, void*);
  static void splitTriangle(const RTCBuildPrimitive*, unsigned int, float, RTCBounds*, RTCBounds*, void*);

  void reservePrimitives(size_t p_capacity);
  bool fillMeshPrimitives(const Mesh& p_mesh, const std::vector<BVHMeshRange>& p_ranges,
                          std::vector<BVHVertex>* r_vertices, BVHBounds* r_bounds, const float* p_positions,
                          uint32_t p_stride, bool p_deformed);
  void* runBuild(bool p_splits);
  // Writes the subtree of an interior node from p_index on, in pre-order. Above p_cutDepth
  // levels it only writes the nodes and collects the roots of the subtrees below (with their
  // indices) into r_cut, which are written afterwards side by side on several threads.
  void flattenNode(const void* p_node, uint32_t p_index, BVHNode* r_nodes, uint32_t p_cutDepth = 0,
                   std::vector<std::pair<const void*, uint32_t>>* r_cut = nullptr) const;

  BVHBuildSettings m_settings;
  RTCDevice m_device = nullptr;
  RTCBVH m_bvh = nullptr;
  RTCBuildPrimitive* m_primitives = nullptr;
  size_t m_primitiveCount = 0;
  size_t m_primitiveCapacity = 0;
  std::vector<BVHLeafReference> m_references;
  // Embree's build threads bump these for every node and leaf: one cache line each, so that
  // they do not contend for one line.
  alignas(64) std::atomic<uint32_t> m_nextReference{0};
  alignas(64) std::atomic<uint32_t> m_leafCount{0};
  alignas(64) std::atomic<uint32_t> m_interiorCount{0};
  // During a build the node and leaf callbacks count into one slot per worker thread (a thread
  // keeps its slot for its life; slots are shared only past kCounterSlots threads), and the
  // slots are summed into the two counts when the build returns: one shared line that every
  // thread bumped for every node cost more than the callbacks' own work.
  struct alignas(64) CounterSlot {
    std::atomic<uint32_t> leaves{0};
    std::atomic<uint32_t> interior{0};
  };
  static constexpr uint32_t kCounterSlots = 64;
  static CounterSlot& counterSlot(BVHBuilder* p_builder);
  std::unique_ptr<CounterSlot[]> m_counterSlots{new CounterSlot[kCounterSlots]};
  alignas(64) const float* m_triPositions = nullptr;
  uint32_t m_triStride = 3;
  uint32_t m_triangleVertexCount = 0;
  const uint32_t* m_triIndices = nullptr;
  std::vector<float> m_deformedCopy;  // the read-back deformed vertex records, while in use
  // The kept triangles' corners by primitive id (x, y, z, 0 for each of the three), so that a
  // split reads one record instead of an index and three scattered vertices; null when some
  // index of a kept triangle lies past the vertices (splits then read the kept arrays). Left
  // unset where no range reaches: the worker threads write it first.
  std::unique_ptr<float[]> m_triCorners;
  void* m_root = nullptr;
};

}  // namespace orvo
