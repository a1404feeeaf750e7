// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Small meshes for the surface tests: a unit cube split at every face (24 vertices), an open
// cylinder, a grid plane and a mesh from raw positions.
#pragma once

#include <cmath>
#include <cstring>
#include <vector>

#include "core/smartreference.h"
#include "mesh/mesh.h"

namespace orvo::surftest {

inline SmartReference<Mesh> makeMesh(const std::vector<float>& p_positions, const std::vector<uint32_t>& p_indices,
                                     const std::vector<float>& p_uv = {}) {
  MeshDesc desc;
  desc.numVertices = uint32_t(p_positions.size() / 3);
  desc.numIndices = uint32_t(p_indices.size());
  SmartReference<Mesh> mesh(new Mesh(desc));
  float* p = mesh->setVertexAttribute(MESH_ATTR_POSITION, 3);
  std::memcpy(p, p_positions.data(), p_positions.size() * 4);
  if (!p_uv.empty()) std::memcpy(mesh->setVertexAttribute(MESH_ATTR_TEXCOORD0, 2), p_uv.data(), p_uv.size() * 4);
  if (!p_indices.empty()) std::memcpy(mesh->indices(), p_indices.data(), p_indices.size() * 4);
  return mesh;
}

// Faces in the order +x, -x, +y, -y, +z, -z; each a quad of its own four vertices, two triangles
// wound outwards. The cube spans -0.5..0.5.
inline SmartReference<Mesh> makeSplitCube() {
  const float faces[6][4][3] = {
      {{0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
      {{-0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, -0.5f}},
      {{-0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}},
      {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f}},
      {{-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}},
      {{0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}},
  };
  std::vector<float> positions;
  std::vector<uint32_t> indices;
  for (uint32_t f = 0; f < 6; ++f) {
    for (const auto& corner : faces[f]) positions.insert(positions.end(), corner, corner + 3);
    const uint32_t b = 4 * f;
    indices.insert(indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
  }
  return makeMesh(positions, indices);
}

// An open cylinder of radius 1 round the y axis, height 2 (y -1..1), outward-facing, with a
// seam: the last column repeats the first one's positions with vertices of its own.
inline SmartReference<Mesh> makeCylinder(uint32_t p_segments) {
  std::vector<float> positions;
  std::vector<uint32_t> indices;
  for (uint32_t i = 0; i <= p_segments; ++i) {
    const float a = 6.283185307f * float(i % p_segments) / float(p_segments);
    positions.insert(positions.end(), {std::sin(a), -1.0f, std::cos(a), std::sin(a), 1.0f, std::cos(a)});
  }
  for (uint32_t i = 0; i < p_segments; ++i) {
    const uint32_t a = 2 * i, b = 2 * i + 1, c = 2 * i + 2, d = 2 * i + 3;
    indices.insert(indices.end(), {a, c, d, a, d, b});
  }
  return makeMesh(positions, indices);
}

// An n x n grid of quads over x, y in -p_half..p_half at z = 0, facing +z, with uv = (x, y)
// mapped onto 0..1.
inline SmartReference<Mesh> makeGrid(uint32_t p_n, float p_half) {
  std::vector<float> positions, uv;
  std::vector<uint32_t> indices;
  for (uint32_t j = 0; j <= p_n; ++j)
    for (uint32_t i = 0; i <= p_n; ++i) {
      const float x = -p_half + 2 * p_half * float(i) / float(p_n), y = -p_half + 2 * p_half * float(j) / float(p_n);
      positions.insert(positions.end(), {x, y, 0.0f});
      uv.insert(uv.end(), {float(i) / float(p_n), float(j) / float(p_n)});
    }
  for (uint32_t j = 0; j < p_n; ++j)
    for (uint32_t i = 0; i < p_n; ++i) {
      const uint32_t a = j * (p_n + 1) + i, b = a + 1, c = a + p_n + 2, d = a + p_n + 1;
      indices.insert(indices.end(), {a, b, c, a, c, d});
    }
  return makeMesh(positions, indices, uv);
}

}  // namespace orvo::surftest
