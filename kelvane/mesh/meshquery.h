// Geometry queries over one mesh: corner fetches, the ray test over a range of triangles, the
// texture-space point location and the brute-force edge neighbours.
//
// Stateless, no allocation, no logging; linear scans over the index array (callers restrict a
// test to one sub-mesh's range and keep the nearest result across ranges). Ranges are given in
// index units and end at the mesh's index count. Triangles with a corner not below the vertex
// count, and meshes whose positions have fewer than 3 components or texture coordinates fewer
// than 2, give no hit and no fetch.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "mesh/mesh.h"

namespace orvo {

struct MeshTriangleHit {
  bool hit = false;
  float distance = __builtin_huge_valf();  // ray parameter, in units of the direction's length
  float weight0 = 1.0f, weight1 = 0.0f, weight2 = 0.0f;
  uint32_t triangle = 0;  // counted from the range's first index
};

// Per corner: position xyz, texture coordinate uv, normal xyz, tangent xyz, bitangent xyz.
constexpr uint32_t kMeshCornerFloats = 14;
struct MeshTriangleVertices {
  float corner[3][kMeshCornerFloats];
};

// Needs positions, first texture coordinates, normals, tangents and bitangents.
bool getMeshTriangle(const SmartReference<Mesh>& p_mesh, uint32_t p_triangle, MeshTriangleVertices& r_triangle);
// Pointers into the mesh's own arrays, valid until they change; the optional outputs may be null.
bool getMeshTrianglePointers(const SmartReference<Mesh>& p_mesh, uint32_t p_triangle, const float* r_positions[3],
                             const float* r_texcoords[3], const float** r_normals = nullptr,
                             const float** r_tangents = nullptr, const float** r_bitangents = nullptr);
bool getMeshVertex(const SmartReference<Mesh>& p_mesh, uint32_t p_vertex, float r_corner[kMeshCornerFloats]);

// The nearest triangle of the range whose front faces the ray (either side when two-sided).
// No tolerance: points on an edge or corner are inside; at equal distance the earlier wins.
void intersectMeshTriangles(MeshTriangleHit& r_hit, const SmartReference<Mesh>& p_mesh, const float p_origin[3],
                            const float p_direction[3], bool p_twoSided, uint32_t p_firstIndex, uint32_t p_indexCount);
// The first triangle of the range whose texture-space image contains (u, v); distance 1.
void intersectMeshTrianglesUV(MeshTriangleHit& r_hit, const SmartReference<Mesh>& p_mesh, const float p_uv[2],
                              uint32_t p_firstIndex, uint32_t p_indexCount);

// Neighbours by corner positions within a squared distance of 1e-5, one per edge (-1 for none),
// with the neighbour's edge number. True when all three edges have one.
bool findTriangleNeighbours(const SmartReference<Mesh>& p_mesh, uint32_t p_triangle, int32_t r_neighbours[3],
                            uint8_t r_edges[3]);

}  // namespace orvo
