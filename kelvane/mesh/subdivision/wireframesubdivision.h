// Rebuilding polygons from a triangulated mesh and its wireframe.
//
// A mesh keeps the outer edges of the polygons it was triangulated from as its wireframe.
// These functions find the polygons again: two consecutive triangles whose only inner edge is
// the same diagonal (run in opposite directions) become a quad; runs of left-over consecutive
// triangles become polygon fans when their outline can be rebuilt pair by pair. They also join
// two triangles into a quad, find the edge two polygons share and rebuild a polygon's outline
// from its fan of triangles, which the subdivision input and the exporters reuse.
//
// Vertices are the same when their indices are equal or, where positions are compared, when
// their three position floats are bit for bit equal. Problems are logged as
// "WireframeSubdivision::<operation> - <what>"; nothing is thrown.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/mesh.h"

namespace orvo {

class WireframeSubdivision {
 public:
  // Stores p_vertex + 1 in the first empty (0) slot of row p_row of a table of rows of
  // p_maxEntries slots; false with a warning when the row is full.
  static bool registerEdge(uint32_t* r_table, uint32_t p_maxEntries, uint32_t p_row, uint32_t p_vertex);

  // r_map[v]: the first vertex whose position is bitwise equal to v's. Always true.
  static bool getFusedVertices(const float* p_positions, uint32_t p_vertexCount, uint32_t* r_map);

  // Appends the polygons found among the triangles to r_groups and sorts the whole list by
  // indexStart; true when every triangle belongs to a polygon (a free triangle is one alone).
  static bool extractPolysFromWireframe(const uint32_t* p_indices, uint32_t p_indexCount, const uint32_t* p_wire,
                                        uint32_t p_wireCount, const float* p_positions, uint32_t p_vertexCount,
                                        std::vector<PolyGroup>& r_groups);
  // The same on a mesh's own arrays and polygon-group list.
  static bool extractPolysFromMesh(Mesh& r_mesh);

  // Joins triangles p_tris[0..2] and p_tris[3..5] that share an edge into r_quad, the shared
  // edge becoming the diagonal from corner 2 to corner 0; false when they share none.
  static bool trisToQuad(const float* p_positions, const uint32_t* p_tris, uint32_t* r_quad, bool p_messages);
  // The number of the edge of polygon A (3 or 4 corners) that polygon B runs the other way,
  // by index first and then by position; -1 when none.
  static int32_t getMatchingEdge(const float* p_positions, const uint32_t* p_a, const uint32_t* p_b, uint32_t p_cornersA,
                                 uint32_t p_cornersB, bool p_messages);
  // Rotates the quad in place so that the edge it shares with the other polygon (3 or 4
  // corners) becomes its closing edge (corner 3 to corner 0); false, quad unchanged, when they
  // share none.
  static bool rotateQuadToEdge(const float* p_positions, uint32_t* r_quad, const uint32_t* p_other, uint32_t p_otherCorners,
                               bool p_messages);
  // Writes the outline of the polygon stored as p_triangleCount consecutive triangles from
  // p_firstTriangle into r_loop (room for p_triangleCount + 2) and returns its length; less
  // than p_triangleCount + 2 (0 at once for most failures) when the fan does not chain.
  static uint32_t getPolygonIndices(const float* p_positions, uint32_t* r_loop, const uint32_t* p_indices,
                                    uint32_t p_firstTriangle, uint32_t p_triangleCount, bool p_messages);
  // Whether n consecutive triangles (3 corners each in p_tris) chain into one polygon.
  static bool checkPolygonTriangles(const float* p_positions, const uint32_t* p_tris, uint32_t p_count);
};

}  // namespace orvo
