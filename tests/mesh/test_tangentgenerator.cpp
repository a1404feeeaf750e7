// The base tangent generator on a mesh large enough to be split into vertex ranges across
// threads gives, bit for bit, the frames of one pass over the triangles in order through the
// per-triangle step and the finish. The vertices are shuffled so that most triangles straddle
// ranges, or kept in grid order so that a range passes over the triangle blocks far from it; a
// degenerate triangle, one naming a missing vertex and a trailing partial triangle are
// included, and the tangent slot has four components on one run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "mesh/tangentgenerator.h"

namespace {

using orvo::Mesh;
using orvo::SmartReference;

SmartReference<Mesh> grid(uint32_t n, uint32_t p_tangentComponents, bool p_shuffled) {
  const uint32_t vertices = n * n;
  std::vector<uint32_t> order(vertices);
  for (uint32_t v = 0; v < vertices; ++v) order[v] = v;
  if (p_shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(7));
  std::vector<uint32_t> indices;
  for (uint32_t y = 0; y + 1 < n; ++y)
    for (uint32_t x = 0; x + 1 < n; ++x) {
      const uint32_t a = y * n + x;
      for (uint32_t i : {a, a + 1, a + n + 1, a, a + n + 1, a + n}) indices.push_back(order[i]);
    }
  for (uint32_t i : {order[5], order[5], order[6], 1u, vertices, 2u, 3u, 4u}) indices.push_back(i);
  SmartReference<Mesh> mesh = orvo::makeReference<Mesh>(orvo::MeshDesc{uint32_t(indices.size()), vertices, 0, 0});
  std::memcpy(mesh->indices(), indices.data(), indices.size() * 4);
  float* p = mesh->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3);
  float* nrm = mesh->setVertexAttribute(orvo::MESH_ATTR_NORMAL, 3);
  float* uv = mesh->setVertexAttribute(orvo::MESH_ATTR_TEXCOORD0, 2);
  const float handedness[4] = {0.0f, 0.0f, 0.0f, -1.0f};  // the fourth component is left alone
  if (p_tangentComponents) mesh->setVertexAttribute(orvo::MESH_ATTR_TANGENT, p_tangentComponents, handedness);
  for (uint32_t s = 0; s < vertices; ++s) {
    const uint32_t v = order[s];
    const float fx = float(s % n) / float(n - 1), fy = float(s / n) / float(n - 1);
    const float normal[3] = {-0.3f * std::cos(3 * fx), 0.2f * std::sin(2 * fy), 1.0f};
    const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + 1.0f);
    p[3 * v] = fx, p[3 * v + 1] = fy, p[3 * v + 2] = 0.2f * std::sin(3 * fx) * std::cos(2 * fy);
    for (int c = 0; c < 3; ++c) nrm[3 * v + c] = normal[c] / length;
    uv[2 * v] = std::fabs(fx - 0.5f) * 2, uv[2 * v + 1] = fy * fy;  // mirrored islands
  }
  return mesh;
}

// One pass in triangle order through the generator's own per-triangle step and finish.
void serialFrames(orvo::TangentGenerator& r_generator, const SmartReference<Mesh>& p_mesh) {
  Mesh& r_mesh = *p_mesh;
  const uint32_t vertices = r_mesh.numVertices();
  for (uint32_t slot : {orvo::MESH_ATTR_TANGENT, orvo::MESH_ATTR_BITANGENT}) {
    if (r_mesh.components(slot) < 3) r_mesh.setVertexAttribute(slot, 3);
    for (uint32_t v = 0; v < vertices; ++v) std::memset(r_mesh.attribute(slot) + size_t(v) * r_mesh.components(slot), 0, 12);
  }
  auto at = [&](uint32_t slot, uint32_t v) { return r_mesh.attribute(slot) + size_t(v) * r_mesh.components(slot); };
  for (uint32_t t = 0; t < r_mesh.numIndices() / 3; ++t) {
    const uint32_t* c = r_mesh.indices() + 3 * t;
    if (c[0] >= vertices || c[1] >= vertices || c[2] >= vertices) continue;
    orvo::TangentTriangle triangle;
    for (int k = 0; k < 3; ++k) {
      triangle.position[k] = at(orvo::MESH_ATTR_POSITION, c[k]);
      triangle.normal[k] = at(orvo::MESH_ATTR_NORMAL, c[k]);
      triangle.texcoord[k] = at(orvo::MESH_ATTR_TEXCOORD0, c[k]);
      triangle.tangent[k] = at(orvo::MESH_ATTR_TANGENT, c[k]);
      triangle.bitangent[k] = at(orvo::MESH_ATTR_BITANGENT, c[k]);
    }
    r_generator.accumulateTriangle(triangle);
  }
  r_generator.finalize(p_mesh);
}

TEST(TangentGenerator, ThreadedVertexRangesGiveTheFramesOfOneOrderedPass) {
  for (bool shuffled : {true, false}) {
    for (uint32_t tangentComponents : {0u, 4u}) {
      for (int32_t method : {orvo::TANGENT_METHOD_PELLIVAR, orvo::TANGENT_METHOD_MIKK}) {
        SCOPED_TRACE(testing::Message() << "shuffled " << shuffled << ", tangent components " << tangentComponents
                                        << ", method " << method);
        SmartReference<orvo::TangentGenerator> generator = orvo::createTangentGenerator(method);
        SmartReference<Mesh> threaded = grid(420, tangentComponents, shuffled);
        // MikkTSpace's fast mode is the base generator.
        ASSERT_EQ(generator->generate(threaded, true).get(), threaded.get());
        SmartReference<Mesh> serial = grid(420, tangentComponents, shuffled);
        serialFrames(*generator, serial);
        for (uint32_t slot : {orvo::MESH_ATTR_TANGENT, orvo::MESH_ATTR_BITANGENT}) {
          ASSERT_EQ(threaded->components(slot), serial->components(slot));
          const size_t floats = size_t(threaded->numVertices()) * threaded->components(slot);
          EXPECT_EQ(std::memcmp(threaded->attribute(slot), serial->attribute(slot), floats * 4), 0) << "slot " << slot;
        }
      }
    }
  }
}

// Frames found several triangles at a time and finished several vertices at a time are those of
// the per-triangle step and the one-vertex finish to the bit, on positions, texture coordinates
// and normals drawn at random (no value exact in a few bits), with singular texture mappings,
// zero-length edges and normals with zero components among them, and once with no texture
// coordinates at all (every frame then falls back to the perpendicular of its normal); an odd
// vertex count leaves vertex ranges that do not end on a group of four.
TEST(TangentGenerator, RandomTrianglesGiveTheFramesOfOneOrderedPass) {
  constexpr uint32_t kVertices = 150003, kTriangles = 300001;
  std::mt19937 random(11);
  bool flat = false;
  auto make = [&]() {
    std::mt19937 r(random);
    SmartReference<Mesh> mesh = orvo::makeReference<Mesh>(orvo::MeshDesc{3 * kTriangles, kVertices, 0, 0});
    float* p = mesh->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3);
    float* n = mesh->setVertexAttribute(orvo::MESH_ATTR_NORMAL, 3);
    float* uv = mesh->setVertexAttribute(orvo::MESH_ATTR_TEXCOORD0, 2);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (uint32_t v = 0; v < kVertices; ++v) {
      for (int c = 0; c < 3; ++c) p[3 * v + c] = 100.0f * u(r), n[3 * v + c] = u(r);
      uv[2 * v] = v % 97 == 0 ? 0.5f : u(r), uv[2 * v + 1] = v % 97 == 0 ? 0.5f : u(r);
      if (flat) uv[2 * v] = uv[2 * v + 1] = 0.0f;
      for (uint32_t c : {0u, 1u, 2u}) {
        if (v % (79 + 4 * c) == 0) n[3 * v + c] = 0.0f;
      }
    }
    std::uniform_int_distribution<uint32_t> pick(0, kVertices - 1);
    uint32_t* index = mesh->indices();
    for (uint32_t i = 0; i < 3 * kTriangles; ++i) index[i] = i % 3 == 2 && i % 101 == 2 ? index[i - 1] : pick(r);
    return mesh;
  };
  SmartReference<orvo::TangentGenerator> generator = orvo::createTangentGenerator(orvo::TANGENT_METHOD_PELLIVAR);
  for (bool withoutTexcoords : {false, true}) {
    flat = withoutTexcoords;
    SmartReference<Mesh> batched = make();
    ASSERT_EQ(generator->generate(batched, false).get(), batched.get());
    SmartReference<Mesh> serial = make();
    serialFrames(*generator, serial);
    for (uint32_t slot : {orvo::MESH_ATTR_TANGENT, orvo::MESH_ATTR_BITANGENT}) {
      EXPECT_EQ(std::memcmp(batched->attribute(slot), serial->attribute(slot), size_t(kVertices) * 12), 0)
          << "slot " << slot << (flat ? " without texture coordinates" : "");
    }
  }
}

}  // namespace

namespace {

// A fan of four triangles around vertex 0 whose first triangle's texture mapping is nearly
// singular: its corners lie 1e-20 apart in texture space, so the inverse of the mapping's
// determinant is beyond the float range (as is a Maya or 3ds Max step's quotient).
SmartReference<Mesh> fanWithTinyTexture(float p_tiny) {
  const float positions[6][3] = {{0, 0, 0}, {1, 0, 0.1f}, {0, 1, 0}, {-1, 0, 0.2f}, {0, -1, 0}, {1, 0.01f, 0}};
  const float uvs[6][2] = {{0, 0}, {p_tiny, 0}, {0, p_tiny}, {-0.5f, 0}, {0, -0.5f}, {0.5f, 0.01f}};
  const uint32_t indices[12] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5};
  SmartReference<Mesh> mesh = orvo::makeReference<Mesh>(orvo::MeshDesc{12, 6, 0, 0});
  std::memcpy(mesh->indices(), indices, sizeof(indices));
  float* p = mesh->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3);
  float* n = mesh->setVertexAttribute(orvo::MESH_ATTR_NORMAL, 3);
  float* uv = mesh->setVertexAttribute(orvo::MESH_ATTR_TEXCOORD0, 2);
  for (uint32_t v = 0; v < 6; ++v) {
    for (int c = 0; c < 3; ++c) p[3 * v + c] = positions[v][c], n[3 * v + c] = c == 2 ? 1.0f : 0.0f;
    uv[2 * v] = uvs[v][0], uv[2 * v + 1] = uvs[v][1];
  }
  return mesh;
}

}  // namespace

// A texture triangle too small for its mapping to be inverted in floats still has a direction:
// no convention turns it into NaN frames, neither at its own corners nor at the corners it
// shares with ordinary triangles; and the shared vertex's frame is the one the ordinary
// triangles give with the small triangle scaled up to an ordinary size (its direction counts,
// not its size), except where MikkTSpace's own rule for such triangles decides.
TEST(TangentGenerator, TinyTextureTrianglesGiveFiniteFrames) {
  for (int32_t method : {0, 1, 2, 3}) {
    SCOPED_TRACE(method);
    SmartReference<Mesh> tiny = orvo::createTangentGenerator(method)->generate(fanWithTinyTexture(1e-20f), false);
    SmartReference<Mesh> plain = orvo::createTangentGenerator(method)->generate(fanWithTinyTexture(1e-3f), false);
    ASSERT_TRUE(tiny && plain);
    ASSERT_EQ(tiny->numVertices(), plain->numVertices());
    for (uint32_t slot : {orvo::MESH_ATTR_TANGENT, orvo::MESH_ATTR_BITANGENT}) {
      const uint32_t comps = tiny->components(slot);
      for (uint32_t v = 0; v < tiny->numVertices(); ++v) {
        const float* a = tiny->attribute(slot) + size_t(v) * comps;
        const float* b = plain->attribute(slot) + size_t(v) * comps;
        for (uint32_t c = 0; c < 3; ++c) {
          ASSERT_TRUE(std::isfinite(a[c])) << "slot " << slot << " vertex " << v;
          // MikkTSpace groups a triangle of no measurable texture area with any neighbour.
          if (method != orvo::TANGENT_METHOD_MIKK) {
            EXPECT_NEAR(a[c], b[c], 2e-2f) << "slot " << slot << " vertex " << v;
          }
        }
      }
    }
  }
}
