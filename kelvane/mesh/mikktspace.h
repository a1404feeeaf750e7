// Our implementation of the MikkTSpace tangent-space algorithm (Morten S. Mikkelsen), the
// convention most normal-map bakers use. Input is an indexed list of triangles; output is one
// tangent and one bitangent sign per triangle corner.
//
// Corners with identical position, normal and texture coordinate are one vertex. Triangles
// sharing an edge of such vertices are neighbours; around every vertex the neighbouring
// triangles of one texture-space orientation form a group, whose per-triangle tangent
// directions, projected onto the vertex normal and weighted by the corner angle, average into
// the vertex's tangent. A triangle without texture area has no direction of its own: it joins
// the group of a neighbour and adds nothing to it. Triangles with two corners at one position
// are degenerate and take the tangent of the same vertex in a healthy triangle.
//
// The passes over triangles and vertices run on the range workers; every sum is taken in the
// same order whatever the ranges, so the result is the same to the bit on any number of threads.
#pragma once

#include <cstdint>

namespace orvo {

struct MikkTSpaceInput {
  uint32_t triangles = 0;
  uint32_t vertices = 0;
  const uint32_t* indices = nullptr;  // three per triangle, each below vertices
  // Per vertex, p_stride floats apart: position (3), normal (3), texture coordinate (2).
  const float* positions = nullptr;
  const float* normals = nullptr;
  const float* texcoords = nullptr;
  uint32_t positionStride = 3, normalStride = 3, texcoordStride = 2;
  // Items (triangles, vertices) per range on the range workers; 0 for the default. A value at
  // least the corner count runs everything on the calling thread.
  uint32_t rangeSize = 0;
  // Makes the groups in one pass in triangle order even where each vertex could make its own
  // apart (the result is the same; checks compare the two).
  bool orderedGroups = false;
};

// Writes corner c's tangent to r_tangents[c * p_stride + 0..2] and the sign of its bitangent
// (+1 or -1) to r_tangents[c * p_stride + 3] (p_stride at least 4). False (and nothing written)
// when there are no triangles or an array is missing. Corner groups whose tangent directions
// differ by more than p_angularThreshold degrees are split.
bool generateMikkTSpace(const MikkTSpaceInput& p_input, float* r_tangents, uint32_t p_stride,
                        float p_angularThreshold = 180.0f);

}  // namespace orvo
