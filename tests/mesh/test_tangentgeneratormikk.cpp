// MikkTSpace on the indexed mesh: the result is exactly the one of the same mesh expanded to one
// vertex per corner first (vertex for vertex, index for index, every slot's bytes), whatever
// the index structure: shared and duplicated vertices, mirrored texture islands, a degenerate
// triangle, an unused vertex, wireframe edges and a trailing partial triangle. And the spaces
// found in ranges on the range workers are those of one ordered pass on one thread, to the bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "mesh/meshweld.h"
#include "mesh/mikktspace.h"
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
  // An empty list may have no storage at all.
  if (a.numIndices()) {
    EXPECT_EQ(std::memcmp(a.indices(), b.indices(), a.numIndices() * 4), 0);
  }
  if (a.numWireframeIndices()) {
    EXPECT_EQ(std::memcmp(a.wireframeIndices(), b.wireframeIndices(), a.numWireframeIndices() * 4), 0);
  }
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

// A curved grid of side x side vertices with the cases that decide how corners share vertices
// and how triangles meet: charts with their own vertices (seams) mirrored in u every other
// chart, copies of vertices with the same bytes, -0.0 beside 0.0, triangles with two corners at
// one position, repeated and reversed triangles, a patch of triangles with no texture area
// (they join any group, which makes groups in one ordered pass), a NaN, a 300-triangle fan and
// an edge of four triangles.
struct Awkward {
  uint32_t side = 40, chart = 0;
  bool mirror = false, messy = false, flatPatch = false, nan = false;
};

SmartReference<Mesh> awkwardMesh(const Awkward& o) {
  std::vector<float> p, nrm, uv;
  std::vector<uint32_t> index;
  auto add = [&](std::initializer_list<float> pos, std::initializer_list<float> n, std::initializer_list<float> t) {
    p.insert(p.end(), pos), nrm.insert(nrm.end(), n), uv.insert(uv.end(), t);
    return uint32_t(p.size() / 3 - 1);
  };
  auto copy = [&](uint32_t v) {
    return add({p[3 * v], p[3 * v + 1], p[3 * v + 2]}, {nrm[3 * v], nrm[3 * v + 1], nrm[3 * v + 2]}, {uv[2 * v], uv[2 * v + 1]});
  };
  const uint32_t n = o.side;
  auto vertexAt = [&](uint32_t x, uint32_t y, uint32_t cx, uint32_t cy) {
    const float fx = float(x) / float(n - 1), fy = float(y) / float(n - 1);
    const float nx = -0.4f * std::cos(5 * fx), ny = 0.3f * std::sin(4 * fy), l = std::sqrt(nx * nx + ny * ny + 1);
    float u = fx * 1.7f + 0.37f * float(cx), w = fy * 1.3f + 0.29f * float(cy);
    if (o.mirror) u = o.chart ? ((cx + cy) & 1 ? 3.0f - u : u) : std::fabs(fx - 0.5f) * 2;
    if (o.flatPatch && fx > 0.3f && fx < 0.6f && fy > 0.2f && fy < 0.5f) u = 0.25f, w = 0.75f;
    return add({fx, fy, 0.2f * std::sin(5 * fx) * std::cos(4 * fy)}, {nx / l, ny / l, 1 / l}, {u, w});
  };
  std::vector<uint32_t> id(n * n);
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) id[y * n + x] = vertexAt(x, y, 0, 0);
  std::unordered_map<uint64_t, uint32_t> chartVertex;
  for (uint32_t y = 0; y + 1 < n; ++y)
    for (uint32_t x = 0; x + 1 < n; ++x) {
      const uint32_t xs[4] = {x, x + 1, x + 1, x}, ys[4] = {y, y, y + 1, y + 1};
      uint32_t q[4];
      for (int k = 0; k < 4; ++k) {
        q[k] = id[ys[k] * n + xs[k]];
        if (!o.chart) continue;
        const uint32_t cx = x / o.chart, cy = y / o.chart;
        const uint64_t key = (uint64_t(cy * n + cx) << 32) | (ys[k] * n + xs[k]);
        auto found = chartVertex.find(key);
        q[k] = found != chartVertex.end() ? found->second : (chartVertex[key] = vertexAt(xs[k], ys[k], cx, cy));
      }
      // Both diagonals occur.
      static const int kDiagonal[2][6] = {{0, 1, 2, 0, 2, 3}, {0, 1, 3, 1, 2, 3}};
      for (int k : kDiagonal[(x * 7 + y * 3) % 5 == 0]) index.push_back(q[k]);
    }
  const uint32_t grid = uint32_t(index.size());
  if (o.messy) {
    std::mt19937 random(7);
    for (uint32_t i = 0; i < grid; ++i) {
      if (random() % 5 == 0) index[i] = copy(index[i]);
      if (p[3 * index[i]] == 0.0f && random() % 2) p[3 * (index[i] = copy(index[i]))] = -0.0f;
    }
    for (uint32_t t = 0; 3 * t < grid; t += 53) index[3 * t + 2] = index[3 * t + 1];
    for (uint32_t i : {index[30], copy(index[30]), index[31], index[60], index[60], index[60]}) index.push_back(i);
    for (uint32_t t = 0; 3 * t < grid; t += 29) {
      for (int k : {0, 1, 2}) index.push_back(index[3 * t + k]);
      if (t % 2)
        for (int k : {0, 2, 1}) index.push_back(index[3 * t + k]);
    }
    const uint32_t apex = add({0.5f, 0.5f, 2}, {0, 0, 1}, {0.5f, 0.5f});
    for (uint32_t k = 0; k < 300; ++k) {
      const float a = 6.2831853f * float(k) / 300, b = 6.2831853f * float(k + 1) / 300;
      index.push_back(apex);
      index.push_back(add({0.5f + std::cos(a), 0.5f + std::sin(a), 1}, {std::cos(a), std::sin(a), 0.5f}, {std::cos(a), std::sin(a)}));
      index.push_back(add({0.5f + std::cos(b), 0.5f + std::sin(b), 1}, {std::cos(b), std::sin(b), 0.5f}, {std::cos(b), std::sin(b)}));
    }
    const uint32_t a = index[0], b = index[1], c = add({0.01f, 0, 0.3f}, {0, -1, 0}, {0.1f, 0.9f});
    const uint32_t d = add({0.01f, 0, -0.3f}, {0, -1, 0}, {0.9f, 0.9f});
    for (uint32_t i : {a, b, c, b, a, d, a, b, d}) index.push_back(i);
  }
  if (o.nan) nrm[3 * index[40]] = uv[2 * index[100] + 1] = std::nanf("");
  const uint32_t vertices = uint32_t(p.size() / 3);
  SmartReference<Mesh> mesh = orvo::makeReference<Mesh>(orvo::MeshDesc{uint32_t(index.size()), vertices, 0, 0});
  std::memcpy(mesh->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3), p.data(), p.size() * 4);
  std::memcpy(mesh->setVertexAttribute(orvo::MESH_ATTR_NORMAL, 3), nrm.data(), nrm.size() * 4);
  std::memcpy(mesh->setVertexAttribute(orvo::MESH_ATTR_TEXCOORD0, 2), uv.data(), uv.size() * 4);
  std::memcpy(mesh->indices(), index.data(), index.size() * 4);
  return mesh;
}

struct AwkwardCase {
  const char* name;
  Awkward options;
};
const AwkwardCase kAwkwardCases[] = {
    {"plain", {}},
    {"mirrored", {40, 0, true}},
    {"mirrored charts", {61, 8, true}},
    {"messy charts", {50, 7, true, true}},
    {"messy charts, flat patch", {50, 7, true, true, true}},
    {"messy charts, NaN", {50, 7, true, true, false, true}},
    {"flat patch", {30, 0, false, false, true}},
};

// Vertices making their groups apart, in ranges of one item or of the default size on the
// workers, give the spaces of groups made in one ordered pass on the calling thread, to the bit,
// for every corner.
TEST(MikkTSpace, RangesOnTheWorkersGiveTheSpacesOfOneOrderedPass) {
  for (const AwkwardCase& c : kAwkwardCases) {
    SCOPED_TRACE(c.name);
    SmartReference<Mesh> mesh = awkwardMesh(c.options);
    orvo::MikkTSpaceInput input;
    input.triangles = mesh->numTriangles();
    input.vertices = mesh->numVertices();
    input.indices = mesh->indices();
    input.positions = mesh->attribute(orvo::MESH_ATTR_POSITION);
    input.normals = mesh->attribute(orvo::MESH_ATTR_NORMAL);
    input.texcoords = mesh->attribute(orvo::MESH_ATTR_TEXCOORD0);
    const size_t floats = 4 * size_t(mesh->numIndices());
    std::vector<float> ordered(floats);
    input.rangeSize = UINT32_MAX;
    input.orderedGroups = true;
    ASSERT_TRUE(orvo::generateMikkTSpace(input, ordered.data(), 4));
    input.orderedGroups = false;
    for (uint32_t rangeSize : {1u, 0u}) {
      std::vector<float> ranged(floats);
      input.rangeSize = rangeSize;
      ASSERT_TRUE(orvo::generateMikkTSpace(input, ranged.data(), 4));
      EXPECT_EQ(std::memcmp(ranged.data(), ordered.data(), floats * 4), 0) << "range size " << rangeSize;
    }
  }
}

// The awkward meshes give the generator the result of their corner expansion too.
TEST(TangentGeneratorMikk, AwkwardMeshesGiveTheResultOfTheirCornerExpansion) {
  SmartReference<orvo::TangentGenerator> generator = orvo::createTangentGenerator(orvo::TANGENT_METHOD_MIKK);
  for (const AwkwardCase& c : kAwkwardCases) {
    SCOPED_TRACE(c.name);
    SmartReference<Mesh> indexed = generator->generate(awkwardMesh(c.options), false);
    SmartReference<Mesh> expanded = generator->generate(orvo::expandMeshVertices(awkwardMesh(c.options)), false);
    ASSERT_TRUE(indexed && expanded);
    expectSameMesh(*indexed, *expanded);
  }
}

}  // namespace
