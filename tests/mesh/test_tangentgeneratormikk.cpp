// MikkTSpace on the indexed mesh: the result is exactly the one of the same mesh expanded to one
// vertex per corner first (vertex for vertex, index for index, every slot's bytes), whatever
// the index structure: shared and duplicated vertices, mirrored texture islands, a degenerate
// triangle, an unused vertex, wireframe edges and a trailing partial triangle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "mesh/meshweld.h"
#include "mesh/tangentgenerator.h"

namespace {

using orvo::Mesh;
using orvo::SmartReference;

// An n x n curved grid; p_mirror mirrors u about the middle column; p_duplicates appends copies
// of the first vertices that every third triangle uses instead, and one vertex nothing uses.
SmartReference<Mesh> grid(uint32_t n, bool p_mirror, uint32_t p_duplicates) {
  std::vector<uint32_t> indices;
  for (uint32_t y = 0; y + 1 < n; ++y)
    for (uint32_t x = 0; x + 1 < n; ++x) {
      const uint32_t a = y * n + x;
      for (uint32_t i : {a, a + 1, a + n + 1, a, a + n + 1, a + n}) indices.push_back(i);
    }
  const uint32_t base = n * n;
  for (size_t i = 0; i < indices.size(); ++i)
    if (i % 9 == 0 && indices[i] < p_duplicates) indices[i] += base;
  for (uint32_t i : {5u, 5u, 6u, 1u, 2u}) indices.push_back(i);  // degenerate, then partial
  const uint32_t vertices = base + p_duplicates + (p_duplicates ? 1 : 0);
  SmartReference<Mesh> mesh = orvo::makeReference<Mesh>(orvo::MeshDesc{uint32_t(indices.size()), vertices, 6, 0});
  std::memcpy(mesh->indices(), indices.data(), indices.size() * 4);
  const uint32_t wire[6] = {0, 1, base, vertices - 1, 7, 3};
  std::memcpy(mesh->wireframeIndices(), wire, sizeof(wire));
  float* p = mesh->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3);
  float* nrm = mesh->setVertexAttribute(orvo::MESH_ATTR_NORMAL, 3);
  float* uv = mesh->setVertexAttribute(orvo::MESH_ATTR_TEXCOORD0, 2);
  float* color = mesh->setVertexAttribute(orvo::MESH_ATTR_COLOR, 4);
  for (uint32_t v = 0; v < vertices; ++v) {
    const uint32_t s = v < base ? v : v - base;
    const float fx = float(s % n) / float(n - 1), fy = float(s / n) / float(n - 1);
    const float z = 0.2f * std::sin(3 * fx) * std::cos(2 * fy);
    const float normal[3] = {-0.3f * std::cos(3 * fx), 0.2f * std::sin(2 * fy), 1.0f};
    const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + 1.0f);
    p[3 * v] = fx, p[3 * v + 1] = fy, p[3 * v + 2] = v + 1 == vertices && p_duplicates ? 9.0f : z;
    for (int c = 0; c < 3; ++c) nrm[3 * v + c] = normal[c] / length;
    uv[2 * v] = p_mirror ? std::fabs(fx - 0.5f) * 2 : fx * 1.3f, uv[2 * v + 1] = fy;
    for (int c = 0; c < 4; ++c) color[4 * v + c] = float((s * 7 + c) % 5) / 4;
  }
  return mesh;
}

void expectSameMesh(const Mesh& a, const Mesh& b) {
  ASSERT_EQ(a.numVertices(), b.numVertices());
  ASSERT_EQ(a.numIndices(), b.numIndices());
  ASSERT_EQ(a.numWireframeIndices(), b.numWireframeIndices());
  EXPECT_EQ(std::memcmp(a.indices(), b.indices(), a.numIndices() * 4), 0);
  EXPECT_EQ(std::memcmp(a.wireframeIndices(), b.wireframeIndices(), a.numWireframeIndices() * 4), 0);
  for (uint32_t slot = 0; slot < orvo::kMeshAttributeSlots; ++slot) {
    ASSERT_EQ(a.components(slot), b.components(slot)) << slot;
    if (a.components(slot)) {
      EXPECT_EQ(std::memcmp(a.attribute(slot), b.attribute(slot), size_t(a.numVertices()) * a.components(slot) * 4), 0)
          << "slot " << slot;
    }
  }
}

TEST(TangentGeneratorMikk, IndexedMeshGivesTheResultOfItsCornerExpansion) {
  struct Case {
    const char* name;
    bool mirror;
    uint32_t duplicates;
  };
  for (const Case& c : {Case{"plain", false, 0}, Case{"mirrored", true, 0}, Case{"duplicated", true, 12}}) {
    SCOPED_TRACE(c.name);
    SmartReference<orvo::TangentGenerator> generator = orvo::createTangentGenerator(orvo::TANGENT_METHOD_MIKK);
    SmartReference<Mesh> indexed = generator->generate(grid(9, c.mirror, c.duplicates), false);
    SmartReference<Mesh> expanded = generator->generate(orvo::expandMeshVertices(grid(9, c.mirror, c.duplicates)), false);
    ASSERT_TRUE(indexed && expanded);
    expectSameMesh(*indexed, *expanded);
    EXPECT_LT(indexed->numVertices(), indexed->numIndices()) << "corners of one vertex and frame share it";
  }
}

}  // namespace
