// A flat-ish grid mesh of side x side vertices for the mesh benchmarks: positions, normals,
// tangents, bitangents, one texture-coordinate set, two triangles and four wireframe indices per
// quad.
#pragma once

#include <cstdint>
#include <cstring>

#include "mesh/mesh.h"

// Fills a square grid over 0..1 in x and y, vertices row by row first, then the triangles and
// wireframe lines that index them. The height is a slight 0.1 * u * w, while the normals stay at
// +z. kSide must be at least 2, since coordinates are divided by kSide - 1.
inline orvo::SmartReference<orvo::Mesh> benchGridMesh(uint32_t kSide) {
  // For kSide = 3 this gives 9 vertices and 4 quads, so 24 triangle indices and 16 wireframe
  // indices; the loops below write exactly that many.
  const uint32_t n = kSide * kSide, quads = (kSide - 1) * (kSide - 1);
  orvo::MeshDesc desc{quads * 6, n, quads * 4, 0};
  orvo::SmartReference<orvo::Mesh> mesh = orvo::makeReference<orvo::Mesh>(desc);
  float* position = mesh->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3);
  float* normal = mesh->setVertexAttribute(orvo::MESH_ATTR_NORMAL, 3);
  float* tangent = mesh->setVertexAttribute(orvo::MESH_ATTR_TANGENT, 3);
  float* bitangent = mesh->setVertexAttribute(orvo::MESH_ATTR_BITANGENT, 3);
  float* uv = mesh->setVertexAttribute(orvo::MESH_ATTR_TEXCOORD0, 2);
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      const size_t v = size_t(y) * kSide + x;
      const float u = float(x) / (kSide - 1), w = float(y) / (kSide - 1);
      const float p[3] = {u, w, 0.1f * u * w}, nrm[3] = {0.0f, 0.0f, 1.0f}, t[3] = {1.0f, 0.0f, 0.0f},
                  b[3] = {0.0f, 1.0f, 0.0f};
      std::memcpy(position + v * 3, p, 12);
      std::memcpy(normal + v * 3, nrm, 12);
      std::memcpy(tangent + v * 3, t, 12);
      std::memcpy(bitangent + v * 3, b, 12);
      uv[v * 2] = u;
      uv[v * 2 + 1] = w;
    }
  }
  uint32_t* index = mesh->indices();
  uint32_t* wire = mesh->wireframeIndices();
  for (uint32_t y = 0; y + 1 < kSide; ++y) {
    for (uint32_t x = 0; x + 1 < kSide; ++x) {
      const uint32_t a = y * kSide + x;
      // Both triangles share the diagonal from a to a + kSide + 1 and wind counter-clockwise seen
      // from +z, in agreement with the normals.
      const uint32_t quad[6] = {a, a + 1, a + kSide + 1, a, a + kSide + 1, a + kSide};
      std::memcpy(index, quad, sizeof(quad));
      index += 6;
      // Only the edges along x and y from corner a are written, so an edge shared by two quads
      // appears once.
      const uint32_t edges[4] = {a, a + 1, a, a + kSide};
      std::memcpy(wire, edges, sizeof(edges));
      wire += 4;
    }
  }
  return mesh;
}
