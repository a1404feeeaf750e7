// Our implementation of the MikkTSpace tangent-space algorithm (Morten S. Mikkelsen), the
// convention most normal-map bakers use. Input is a list of triangles through callbacks;
// output is one tangent and one bitangent sign per triangle corner.
//
// Corners with identical position, normal and texture coordinate are one vertex. Triangles
// sharing an edge of such vertices are neighbours; around every vertex the neighbouring
// triangles of one texture-space orientation form a group, whose per-triangle tangent
// directions, projected onto the vertex normal and weighted by the corner angle, average into
// the vertex's tangent. Triangles with two corners at one position are degenerate and take the
// tangent of the same vertex in a healthy triangle.
#pragma once

#include <cstdint>

namespace orvo {

struct MikkTSpaceInput {
  uint32_t triangles = 0;
  void* user = nullptr;
  // p_face, p_corner (0..2) -> 3 floats (position, normal) or 2 floats (texture coordinate).
  void (*position)(void* user, uint32_t face, uint32_t corner, float r_value[3]) = nullptr;
  void (*normal)(void* user, uint32_t face, uint32_t corner, float r_value[3]) = nullptr;
  void (*texcoord)(void* user, uint32_t face, uint32_t corner, float r_value[2]) = nullptr;
  // Receives the tangent and the sign of the bitangent (+1 or -1) of every corner.
  void (*setTangent)(void* user, const float p_tangent[3], float p_sign, uint32_t face, uint32_t corner) = nullptr;
};

// False (and nothing set) when there are no triangles or a callback is missing. Corner groups
// whose tangent directions differ by more than p_angularThreshold degrees are split.
bool generateMikkTSpace(const MikkTSpaceInput& p_input, float p_angularThreshold = 180.0f);

}  // namespace orvo
