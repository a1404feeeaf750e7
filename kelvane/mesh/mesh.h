// orvo::Mesh: the one indexed triangle mesh of the program.
//
// A mesh holds a triangle index list, a wireframe edge list (the edges of the polygons it was
// triangulated from, without inner diagonals), eleven per-vertex float attribute slots with a
// free component count each, the polygons the triangles came from and a unique id. From its
// positions it derives, on demand, four connectivity maps in flat uint32 form that the GPU
// passes read as they are: the fused index map, the coincident-vertex groups, the duplicate
// vertex map and the vertex valence map; with them it answers the edge neighbours of a
// triangle (getTrianglePatch).
//
// Sizes are fixed at construction except through setIndexCount, setWireframeIndexCount and the
// attribute slots. The mesh does not check that indices are below the vertex count: whoever
// builds a mesh ensures it (the mesh-block reader refuses files that break it). The maps
// describe the positions as they were when built; code that moves vertices clears them.
//
// Problems are logged as "Mesh::<operation> - <what>" and reported by a false result.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/smartreference.h"

namespace orvo {

// Attribute slot numbers, shared with the mesh blocks of scene files.
enum MeshAttribute : uint32_t {
  MESH_ATTR_POSITION = 0,
  MESH_ATTR_COLOR = 1,
  MESH_ATTR_TANGENT = 2,
  MESH_ATTR_BITANGENT = 3,
  MESH_ATTR_NORMAL = 4,
  MESH_ATTR_TEXCOORD0 = 5,
  MESH_ATTR_TEXCOORD1 = 6,
  MESH_ATTR_CAGE_NORMAL = 7,
  MESH_ATTR_SPARE0 = 8,
  MESH_ATTR_SPARE1 = 9,
  MESH_ATTR_SPARE2 = 10,
};
constexpr uint32_t kMeshAttributeSlots = 11;

struct MeshDesc {
  uint32_t numIndices = 0;           // triangle index count (three per triangle)
  uint32_t numVertices = 0;
  uint32_t numWireframeIndices = 0;  // two per edge
  uint8_t dynamic = 0;               // vertices rewritten at run time (deformed, animated)
};

// Storage of a mesh's arrays. From 4 MiB on an array comes straight from the kernel as pages
// marked for huge pages, so that filling a large fresh mesh costs one page fault per 2 MiB
// instead of one per 4 KiB (the faults, not the writing, dominate building a mesh of millions
// of vertices); such arrays of a mesh, once freed, are kept a while for the next array of their
// size (scratch arrays a reader frees while it runs go back at once, so they add nothing to its
// peak memory). Smaller arrays come from the heap. Contents start uninitialised.
struct MeshArrayDeleter {
  uint64_t bytes = 0;
  bool keep = true;  // a page-mapped array is kept for reuse once freed
  void operator()(void* p_data) const;
};
template <class T>
using MeshArray = std::unique_ptr<T[], MeshArrayDeleter>;
// p_bytes of storage for a MeshArray; throws std::bad_alloc when there is none.
void* allocateMeshArrayBytes(uint64_t p_bytes);
// p_count elements (T trivially copyable); empty for 0. p_keep: false for scratch arrays that
// never become a mesh's.
template <class T>
MeshArray<T> allocateMeshArray(uint64_t p_count, bool p_keep = true) {
  if (p_count == 0) return MeshArray<T>();
  return MeshArray<T>(static_cast<T*>(allocateMeshArrayBytes(p_count * sizeof(T))),
                      MeshArrayDeleter{p_count * sizeof(T), p_keep});
}

// One polygon of the source model, stored as a fan of consecutive triangles.
struct PolyGroup {
  uint32_t indexStart = 0;     // position in the index array of its first triangle (multiple of 3)
  uint32_t triangleCount = 0;
};

// The edge neighbours of one triangle. Edge e runs from corner e to corner (e + 1) mod 3.
struct TrianglePatch {
  uint32_t triangle = 0;
  int32_t neighbours[3] = {-1, -1, -1};        // triangle across edge e, -1 for none
  int32_t neighbourCorners[3] = {-1, -1, -1};  // its corner at this triangle's corner (e + 1) mod 3
  uint8_t texcoordContinuous[3] = {0, 0, 0};   // 1 when edge e is no texture seam
};

class Mesh : public SmartReferenceObject {
 public:
  // Allocates the index arrays uninitialised; no attribute slots; takes a new unique id.
  explicit Mesh(const MeshDesc& p_desc);
  ~Mesh() override;
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;

  const MeshDesc& desc() const { return m_desc; }
  uint32_t numVertices() const { return m_desc.numVertices; }
  uint32_t numIndices() const { return m_desc.numIndices; }
  uint32_t numTriangles() const { return m_desc.numIndices / 3; }
  uint32_t numWireframeIndices() const { return m_desc.numWireframeIndices; }
  bool isDynamic() const { return m_desc.dynamic != 0; }
  void setDynamic(bool p_dynamic) { m_desc.dynamic = p_dynamic ? 1 : 0; }

  uint32_t* indices() { return m_indices.get(); }
  const uint32_t* indices() const { return m_indices.get(); }
  uint32_t* wireframeIndices() { return m_wireframeIndices.get(); }
  const uint32_t* wireframeIndices() const { return m_wireframeIndices.get(); }

  // The slot's floats (numVertices x components, vertex-major); null when absent or p_slot > 10.
  float* attribute(uint32_t p_slot) { return p_slot < kMeshAttributeSlots ? m_attributes[p_slot].get() : nullptr; }
  const float* attribute(uint32_t p_slot) const {
    return p_slot < kMeshAttributeSlots ? m_attributes[p_slot].get() : nullptr;
  }
  uint8_t components(uint32_t p_slot) const { return p_slot < kMeshAttributeSlots ? m_components[p_slot] : 0; }

  // Returns the slot's array. With no vertices, or when the slot already has p_components,
  // nothing changes (the default is not applied). Otherwise the slot is reallocated
  // (absent for 0 components) and, with p_default (p_components floats), every vertex gets it.
  float* setVertexAttribute(uint32_t p_slot, uint32_t p_components, const float* p_default = nullptr);
  void clearVertexAttribute(uint32_t p_slot);
  // A new uninitialised array when the count changes (none for 0); an unchanged count keeps it.
  void setIndexCount(uint32_t p_count);
  void setWireframeIndexCount(uint32_t p_count);
  // Takes over an array of at least p_count entries as the triangle (or wireframe) index list,
  // so that a reader that does not know the count in advance need not copy what it built.
  void adoptIndices(MeshArray<uint32_t> p_indices, uint32_t p_count);
  void adoptWireframeIndices(MeshArray<uint32_t> p_indices, uint32_t p_count);

  // Bytes of CPU data: (indices + wireframe indices + vertices x all component counts) x 4.
  uint64_t memorySize() const;

  uint64_t uniqueId() const { return m_uniqueId; }
  // A fresh id from the global counter.
  void newUniqueId();
  // Restores a stored id; the counter is raised to it so later meshes never repeat it.
  void setUniqueId(uint64_t p_id);

  // Entry i: the representative of the vertices at vertex i's exact position (12 bytes). True
  // when every vertex was placed; false (map partly built) for positions of fewer than 3
  // components or vertices the search cannot place (NaN coordinates).
  bool generateFusedIndexMap(std::vector<uint32_t>& r_map) const;
  // Fills sharedVertexPositions from fusedIndexMap (generated first when needed).
  bool identifySharedVertexPositions();
  // Head table {count, offset} per vertex, then the member lists of the coincident groups.
  bool generateDuplicateVertexMap(std::vector<uint32_t>& r_map);
  // Head table {count, offset} per vertex (per representative with p_fused), then the
  // triangles around each vertex: 2 x vertices + 3 x triangles words.
  bool generateVertexValenceMap(std::vector<uint32_t>& r_map, bool p_fused);
  // The edge neighbours of triangle p_triangle through fusedIndexMap and vertexValenceMap. False
  // (logged) when the maps cannot be built or the triangle does not exist or points past the
  // vertices; r_error (when given) then holds the logged message.
  bool getTrianglePatch(uint32_t p_triangle, TrianglePatch& r_patch, std::string* r_error = nullptr);

  // Polygons in ascending indexStart; empty means every triangle is its own polygon.
  std::vector<PolyGroup> polyGroups;
  // Coincident-vertex groups, each its representative first, then the others ascending.
  std::vector<std::vector<uint32_t>> sharedVertexPositions;
  std::vector<uint32_t> duplicateVertexMap;
  std::vector<uint32_t> fusedIndexMap;
  std::vector<uint32_t> vertexValenceMap;

 private:
  MeshDesc m_desc;
  MeshArray<uint32_t> m_wireframeIndices;
  MeshArray<uint32_t> m_indices;
  MeshArray<float> m_attributes[kMeshAttributeSlots];
  uint8_t m_components[kMeshAttributeSlots] = {};
  uint64_t m_uniqueId = 0;
};

// The first group whose triangles contain p_triangle; {3 x triangle, 1} when none does.
PolyGroup findPolyGroupOfTriangle(const std::vector<PolyGroup>& p_groups, uint32_t p_triangle);

}  // namespace orvo
