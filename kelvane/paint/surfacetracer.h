// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// SurfaceTracer: the neighbours across the edges of a mesh's triangles and straight walks over
// the surface that fold over every edge they cross.
//
// Everything is in the mesh's object space, on its current index list; triangle t uses index
// entries 3t, 3t + 1, 3t + 2 and edge k of a triangle joins its corners k and (k + 1) mod 3.
// Neighbours are answered from a per-triangle cache, first from the mesh's own adjacency
// (Mesh::getTrianglePatch), then by two passes over the triangles in the same octants around
// the centroid: shared vertex indices, then shared positions (texture seams, hard normals).
// Triangles of no extent or with a non-finite corner are never neighbours, and a walk ends at
// them. The tracer keeps no copy of the mesh: the cache describes the geometry as it was when a
// triangle was first asked for. Nothing here logs. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/smartreference.h"
#include "core/vector.h"
#include "mesh/mesh.h"

namespace orvo {

struct TriangleNeighbours {
  int32_t neighbour[3] = {-1, -1, -1};  // the triangle across edge k, -1 for none
  uint8_t edge[3] = {0, 0, 0};          // that triangle's own number of the shared edge
};

// One record of a walked path (object space).
struct TracePoint {
  Vector4 point = {0, 0, 0, 0};
  Vector4 normal = {0, 0, 0, 0};     // of the triangle just crossed; zero in the first record
  Vector4 direction = {0, 0, 0, 0};  // travel direction when the point was reached
  uint32_t triangle = 0;             // triangle of the segment ending here (the start: start triangle)
  float travelled = 0.0f;            // distance from the start of the path
};

// (alpha, beta, gamma, 0) of the projection of p onto the plane of a, b, c. A triangle of no
// area answers (1, 0, 0, 0), and so does any other input that would give a non-finite weight.
Vector4 barycentricCoordinates(const Vector4& p_point, const Vector4& p_a, const Vector4& p_b, const Vector4& p_c);

// The three corner positions of triangle t (w = 1); false when the mesh has no positions, the
// triangle is past the index list or a corner index is past the vertices.
bool readTrianglePositions(const Mesh& p_mesh, uint32_t p_triangle, Vector4 (&r_corners)[3]);

class SurfaceTracer : public SmartReferenceObject {
 public:
  static constexpr uint32_t kMaxSteps = 100;

  SurfaceTracer() = default;
  ~SurfaceTracer() override = default;

  // A null mesh is refused. The mesh already held changes nothing; another one drops the cache
  // and the octant masks.
  void setMesh(const SmartReference<Mesh>& p_mesh);
  const SmartReference<Mesh>& mesh() const { return m_mesh; }
  uint32_t triangleCount() const { return m_triangleCount; }

  // False without a mesh or for a triangle past the count; otherwise the cached or newly
  // searched neighbours (-1 where none was found).
  bool getTriangleNeighbours(uint32_t p_triangle, TriangleNeighbours& r_neighbours);
  // The uncached search; false only without a mesh or for a triangle outside the index list.
  bool computeTriangleNeighbours(uint32_t p_triangle, int32_t (&r_neighbours)[3], uint8_t (&r_edges)[3]);
  void buildOctantMasks();

  // Walks from p_point in triangle p_triangle along p_direction (updated to the direction at the
  // end) for p_distance; the first record is the start, at most kMaxSteps more follow.
  std::vector<TracePoint> trace(uint32_t p_triangle, const Vector4& p_point, Vector4& r_direction, float p_distance);
  // One triangle of the walk; r_exitEdge is -1 when the walk ends inside the triangle.
  bool traceStep(uint32_t p_triangle, Vector4& r_direction, Vector4& r_point, int32_t& r_exitEdge, float& r_remaining,
                 int32_t p_entryEdge, Vector4& r_normal);

  // True when the triangle is readable, finite and not a sliver (the neighbour rule).
  bool isUsableTriangle(uint32_t p_triangle) const;

 private:
  SmartReference<Mesh> m_mesh;
  std::vector<uint8_t> m_known;
  std::vector<TriangleNeighbours> m_cache;
  uint32_t m_triangleCount = 0;
  std::vector<uint8_t> m_cornerMasks;
  std::vector<uint8_t> m_triangleMasks;
  bool m_patchFailed = false;  // the mesh's adjacency could not be built: not asked again

  // Candidate lists of the two passes, built at the first search that needs them: the
  // triangles at each vertex (ascending) and the corners by a 1e-3 position cell. A triangle
  // can only match through a shared index or a corner within the position tolerance, so the
  // passes visit these candidates in index order instead of the whole mesh.
  void buildCandidateLists();
  void candidatesByIndex(uint32_t p_v0, uint32_t p_v1, std::vector<uint32_t>& r_out) const;
  void candidatesByPosition(const Vector4& p_q0, const Vector4& p_q1, std::vector<uint32_t>& r_out) const;
  std::vector<uint32_t> m_vertexStart;      // per vertex + 1: offsets into m_vertexTriangles
  std::vector<uint32_t> m_vertexTriangles;
  std::vector<uint64_t> m_cornerCells;  // sorted: cell hash (high 32 bits) | triangle
  mutable std::vector<int8_t> m_usable;  // per triangle: 0 unknown, 1 usable, -1 not
  bool m_candidatesBuilt = false;
};

}  // namespace orvo
