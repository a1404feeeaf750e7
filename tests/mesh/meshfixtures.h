// Small meshes built in code for the mesh tests.
#pragma once

#include <cstring>
#include <vector>

#include "mesh/mesh.h"

namespace kvtest {

// Builds a mesh from positions (3 floats each), optional texture coordinates (2 each) and
// triangle indices.
inline orvo::SmartReference<orvo::Mesh> buildMesh(const std::vector<float>& p_positions, const std::vector<uint32_t>& p_indices,
                                                  const std::vector<float>& p_uv = {}) {
  orvo::MeshDesc desc{uint32_t(p_indices.size()), uint32_t(p_positions.size() / 3), 0, 0};
  orvo::SmartReference<orvo::Mesh> mesh = orvo::makeReference<orvo::Mesh>(desc);
  if (desc.numVertices) std::memcpy(mesh->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3), p_positions.data(), p_positions.size() * 4);
  if (!p_uv.empty()) std::memcpy(mesh->setVertexAttribute(orvo::MESH_ATTR_TEXCOORD0, 2), p_uv.data(), p_uv.size() * 4);
  if (!p_indices.empty()) std::memcpy(mesh->indices(), p_indices.data(), p_indices.size() * 4);
  return mesh;
}

// The unit cube with split corners: 6 faces of 4 vertices (24), 12 triangles wound
// counter-clockwise seen from outside, each face mapped to the whole unit square so that every
// cube edge is a texture seam.
inline orvo::SmartReference<orvo::Mesh> splitCube() {
  // Each face: an origin corner and two edge directions whose cross product points outward.
  static const int faces[6][9] = {
      {1, 0, 0, 0, 1, 0, 0, 0, 1},  // +x: origin (1,0,0), u along +y, v along +z
      {0, 0, 0, 0, 0, 1, 0, 1, 0},  // -x
      {0, 1, 0, 0, 0, 1, 1, 0, 0},  // +y
      {0, 0, 0, 1, 0, 0, 0, 0, 1},  // -y
      {0, 0, 1, 1, 0, 0, 0, 1, 0},  // +z
      {0, 0, 0, 0, 1, 0, 1, 0, 0},  // -z
  };
  std::vector<float> positions, uv;
  std::vector<uint32_t> indices;
  for (int f = 0; f < 6; ++f) {
    const int* o = faces[f];
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners) {
      for (int a = 0; a < 3; ++a) positions.push_back(float(o[a] + c[0] * o[3 + a] + c[1] * o[6 + a]));
      uv.push_back(c[0]);
      uv.push_back(c[1]);
    }
    uint32_t b = 4 * f;
    for (uint32_t i : {b, b + 1, b + 2, b, b + 2, b + 3}) indices.push_back(i);
  }
  return buildMesh(positions, indices, uv);
}

}  // namespace kvtest
