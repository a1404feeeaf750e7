/*
 * Checks the CPU side of BVH building: half-float truncation, feeding mesh or box primitives to a
 * builder, the flattened node layout and the parsing of backend names. A builder is created on an
 * Embree device, given its primitives and then built; flattening comes after a successful build.
 * Meshes here are flat triangle strips whose coordinates follow from the vertex number, so
 * expected bounds and vertices can be worked out by hand. Deformed positions reach the builder
 * either as a plain float array or through a mesh's GPU vertex buffer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "cpr/buffer.h"
#include "gpufixture.h"
#include "mesh/mesh.h"
#include "mesh/meshbuffer.h"
#include "scene/meshdrawrecord.h"
#include "trace/bvhbuilder.h"
#include "trace/tracebackendchoice.h"

namespace {

using orvo::BVHBounds;
using orvo::BVHBuilder;
using orvo::BVHBuildSettings;
using orvo::BVHMeshRange;

// Gives each test its own Embree device. The fatal assertion in SetUp keeps the test body from
// running without one, and builders local to a body are destroyed before TearDown releases the
// device.
class BVHBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override { m_device = rtcNewDevice(nullptr); ASSERT_NE(m_device, nullptr); }
  void TearDown() override { rtcReleaseDevice(m_device); }

  // A strip of p_count triangles along x.
  static orvo::SmartReference<orvo::Mesh> strip(uint32_t p_count) {
    orvo::MeshDesc desc;
    desc.numIndices = p_count * 3;
    desc.numVertices = p_count + 2;
    orvo::SmartReference<orvo::Mesh> mesh(new orvo::Mesh(desc));
    float* p = mesh->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3);
    for (uint32_t v = 0; v < desc.numVertices; ++v) {
      // Vertices zigzag between y = 0 and y = 1, and x grows by one every second vertex: vertex 5
      // lies at (2, 1, 0).
      p[v * 3] = float(v / 2);
      p[v * 3 + 1] = float(v % 2);
      p[v * 3 + 2] = 0.0f;
    }
    for (uint32_t t = 0; t < p_count; ++t) {
      mesh->indices()[t * 3] = t;
      mesh->indices()[t * 3 + 1] = t + 1;
      mesh->indices()[t * 3 + 2] = t + 2;
    }
    return mesh;
  }

  RTCDevice m_device = nullptr;
};

TEST(TruncateToHalf, TruncatesWithoutRounding) {
  struct Case {
    float value;
    uint16_t half;
  };
  // 65520 lies halfway between the largest finite half, 65504 (0x7BFF), and 65536, so rounding to
  // nearest would give infinity where truncation stays finite.
  const Case cases[] = {{1.0f, 0x3C00}, {-2.0f, 0xC000}, {65520.0f, 0x7BFF}, {0.0f, 0x0000},
                        {1.0009765625f + 0.0004f, 0x3C01}, {std::numeric_limits<float>::infinity(), 0x7C00}};
  for (const Case& c : cases) EXPECT_EQ(orvo::truncateToHalf(c.value), c.half) << c.value;
  // Underflow keeps the mantissa's top bits with exponent 0.
  uint32_t bits;
  const float tiny = 1e-8f;
  std::memcpy(&bits, &tiny, 4);
  // Dropping 13 of the float's 23 mantissa bits leaves the top ten. The result is not the nearest
  // half, which for 1e-8 would be zero.
  EXPECT_EQ(orvo::truncateToHalf(tiny), (bits >> 13) & 0x3FF);
}

TEST_F(BVHBuilderTest, RangesWithoutTrianglesOrOutsideTheMeshBuildNothing) {
  orvo::SmartReference<orvo::Mesh> mesh = strip(4);
  BVHBuilder builder(BVHBuildSettings{}, m_device);
  // Two indices make no whole triangle and the second range is empty, so the two together give
  // nothing to build.
  EXPECT_FALSE(builder.setMeshPrimitives(*mesh, {{0, 2}, {3, 0}}, nullptr, nullptr));
  EXPECT_FALSE(builder.setMeshPrimitives(*mesh, {}, nullptr, nullptr));
  // A range reaching past the index array is refused instead of read.
  EXPECT_FALSE(builder.setMeshPrimitives(*mesh, {{6, 9}}, nullptr, nullptr));
  // After refused primitives build() reports failure, so callers may rely on either return value.
  EXPECT_FALSE(builder.build());
}

TEST_F(BVHBuilderTest, DeformedPositionsBuildAtMediumQualityAndFillTheBounds) {
  orvo::SmartReference<orvo::Mesh> mesh = strip(64);
  // Six floats per vertex, with the position in the first three; the stride passed to
  // setMeshPrimitives counts floats, not bytes.
  std::vector<float> moved(size_t(mesh->numVertices()) * 6, 0.0f);
  for (uint32_t v = 0; v < mesh->numVertices(); ++v) {
    moved[v * 6] = mesh->attribute(0)[v * 3] + 10.0f;
    moved[v * 6 + 1] = mesh->attribute(0)[v * 3 + 1];
    moved[v * 6 + 2] = -1.0f;
  }
  BVHBounds bounds = BVHBounds::empty();
  BVHBuilder deformed(BVHBuildSettings{}, m_device);
  std::vector<orvo::BVHVertex> vertices;
  ASSERT_TRUE(deformed.setMeshPrimitives(*mesh, {{0, mesh->numIndices()}}, &vertices, &bounds, moved.data(), 6));
  // Passing moved positions lowers the quality from the default 2 to 1, the level that builds
  // without spatial splits.
  EXPECT_EQ(deformed.settings().quality, 1);
  EXPECT_EQ(bounds.lower[0], 10.0f);
  // The strip's 66 vertices end at x = 65 / 2 = 32, before the shift by 10.
  EXPECT_EQ(bounds.upper[0], 10.0f + 32.0f);
  EXPECT_EQ(bounds.lower[2], -1.0f);
  // Vertex 3 starts at float 3 * 6 = 18, which shows that the stride was followed.
  EXPECT_EQ(vertices[3].x, moved[18]);
  uint32_t counts[2] = {0, 0};
  ASSERT_TRUE(deformed.build(counts));
  EXPECT_EQ(counts[0], 64u);  // no spatial splits: one leaf per triangle

  // For a mesh that is not deformed, the bounds stay as the caller left them even though a pointer
  // is passed.
  BVHBounds untouched = BVHBounds::empty();
  BVHBuilder still(BVHBuildSettings{}, m_device);
  ASSERT_TRUE(still.setMeshPrimitives(*mesh, {{0, mesh->numIndices()}}, nullptr, &untouched));
  EXPECT_EQ(still.settings().quality, 2);
  EXPECT_FALSE(untouched.isValid());
}

// A traceable strip whose deformed flag is up; its mesh buffer's vertex buffer, when made,
// holds full records (7 floats: position, tangent frame, float texture coordinates) with every
// position moved by (10, 0, -1).
class DeformedStrip : public orvo::TraceableMesh {
 public:
  DeformedStrip(orvo::SmartReference<orvo::Mesh> p_mesh, bool p_withBuffer) : m_mesh(std::move(p_mesh)) {
    if (!p_withBuffer) return;
    m_record.meshBuffer = new orvo::MeshBuffer();
    const uint32_t floats = m_record.meshBuffer->vertexStride() / 4;
    // The 0.5 filler stands in every field but the position, so a read at a wrong offset or stride
    // shows up in the bounds.
    std::vector<float> records(size_t(m_mesh->numVertices()) * floats, 0.5f);
    for (uint32_t v = 0; v < m_mesh->numVertices(); ++v) {
      records[v * floats] = m_mesh->attribute(0)[v * 3] + 10.0f;
      records[v * floats + 1] = m_mesh->attribute(0)[v * 3 + 1];
      records[v * floats + 2] = -1.0f;
    }
    cpr::BufferDesc desc;
    desc.data = records.data();
    desc.size = records.size() * 4;
    desc.type = cpr::BUFFER_VERTEX | cpr::BUFFER_SHADER_RAW | cpr::BUFFER_LOAD_STORE_RAW;
    // The constructor cannot return a failure, so the outcome is kept for the test to assert
    // before it relies on the GPU positions.
    created = m_record.meshBuffer->vertexBuffer().create(desc);
  }
  orvo::SceneObject* getSceneObject() override { return nullptr; }
  orvo::MeshDrawRecord* getTransform() override { return &m_record; }
  void collectSubMeshRanges(std::vector<orvo::SubMeshDrawItem*>&, bool) override {}
  orvo::SmartReference<orvo::Mesh> getMesh() override { return m_mesh; }
  uint64_t computeHash(bool) override { return 1; }
  bool isHidden() override { return false; }
  bool isDeformed() override { return true; }
  bool created = false;

 private:
  orvo::SmartReference<orvo::Mesh> m_mesh;
  orvo::MeshDrawRecord m_record;
};

class DeformedBVH : public cprtest::GpuTest {};

TEST_F(DeformedBVH, ADeformedMeshReadsItsGPUVerticesOrFallsBackToItsOwn) {
  RTCDevice device = rtcNewDevice(nullptr);
  ASSERT_NE(device, nullptr);
  orvo::MeshDesc desc;
  desc.numIndices = 16 * 3;
  desc.numVertices = 18;
  orvo::SmartReference<orvo::Mesh> mesh(new orvo::Mesh(desc));
  float* p = mesh->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3);
  for (uint32_t v = 0; v < desc.numVertices; ++v) {
    p[v * 3] = float(v / 2);
    p[v * 3 + 1] = float(v % 2);
    p[v * 3 + 2] = 0.0f;
  }
  // The same strip as triangles t, t + 1, t + 2: index 5 is the last corner of triangle 1, giving
  // 1 + 2 = 3.
  for (uint32_t i = 0; i < desc.numIndices; ++i) mesh->indices()[i] = i / 3 + i % 3;

  struct Case {
    bool withBuffer;
    float lowerX, upperX, lowerZ;
  };
  // With its vertex buffer the GPU positions count; without one the mesh's own do. Both build
  // without spatial splits and fill the bounds.
  for (const Case c : {Case{true, 10.0f, 18.0f, -1.0f}, Case{false, 0.0f, 8.0f, 0.0f}}) {
    DeformedStrip strip(mesh, c.withBuffer);
    ASSERT_EQ(strip.created, c.withBuffer);
    BVHBuilder builder(BVHBuildSettings{}, device);
    BVHBounds bounds = BVHBounds::empty();
    std::vector<orvo::BVHVertex> vertices;
    ASSERT_TRUE(builder.setMeshPrimitives(strip, {{0, mesh->numIndices()}}, &vertices, &bounds)) << c.withBuffer;
    EXPECT_EQ(builder.settings().quality, 1);
    EXPECT_EQ(bounds.lower[0], c.lowerX);
    EXPECT_EQ(bounds.upper[0], c.upperX);
    EXPECT_EQ(bounds.lower[2], c.lowerZ);
    EXPECT_EQ(bounds.upper[2], c.lowerZ);
    ASSERT_EQ(vertices.size(), 18u);
    // Vertex 5 has x = 5 / 2 = 2 before any shift, so 12 is expected from the GPU buffer and 2
    // from the mesh.
    EXPECT_EQ(vertices[5].x, c.lowerX + 2.0f);
    EXPECT_EQ(vertices[5].y, 1.0f);
    EXPECT_EQ(vertices[5].z, c.lowerZ);
    ASSERT_TRUE(builder.build());
  }
  rtcReleaseDevice(device);
}

TEST_F(BVHBuilderTest, BoxPrimitivesCarryTheirIdsAndAShortIdListFails) {
  std::vector<BVHBounds> boxes;
  for (int i = 0; i < 5; ++i) boxes.push_back(BVHBounds{{float(i), 0, 0}, {float(i) + 0.5f, 1, 1}});
  const std::vector<uint32_t> ids = {7, 8, 9, 10, 11};
  BVHBuilder builder(BVHBuildSettings{}, m_device);
  ASSERT_TRUE(builder.setBoxPrimitives(boxes, &ids));
  ASSERT_TRUE(builder.build());
  orvo::FlatBVH flat;
  builder.flatten(flat);
  std::vector<int> seen(5, 0);
  // A child's code is either the interior marker or the primitive's id; its index is then a node
  // or a box number respectively. Counting the leaves shows that each box is reached exactly once.
  for (const orvo::BVHNode& node : flat.nodes)
    for (int c = 0; c < 2; ++c)
      if (node.code[c] != orvo::kBVHInteriorNode) {
        ASSERT_LT(node.index[c], 5u);
        EXPECT_EQ(node.code[c], ids[node.index[c]]);
        ++seen[node.index[c]];
      }
  EXPECT_EQ(seen, std::vector<int>(5, 1));
  // If the root's first child is an interior node, it must be node 1, directly after the root; a
  // leaf there passes the check trivially.
  EXPECT_EQ(flat.nodes[0].code[0] == orvo::kBVHInteriorNode ? flat.nodes[0].index[0] : 1u, 1u);

  const std::vector<uint32_t> shortIds = {1, 2};
  // Two ids for five boxes are refused, and build() then fails although this builder has built
  // before.
  EXPECT_FALSE(builder.setBoxPrimitives(boxes, &shortIds));
  EXPECT_FALSE(builder.build());
}

TEST(TraceBackendChoice, ParsesExactNamesOnly) {
  struct Case {
    const char* text;
    int32_t choice;
  };
  // Matching is by case and whole length, so a trailing space or a prefix is no match. Everything
  // unmatched, null included, gives 2, whose name is the empty string.
  const Case cases[] = {{nullptr, 2}, {"Generic", 0}, {"DXR", 1}, {"dxr", 2}, {"DXR ", 2}, {"", 2}, {"Gen", 2}};
  for (const Case& c : cases) EXPECT_EQ(orvo::parseTraceBackendChoice(c.text), c.choice) << (c.text ? c.text : "null");
  EXPECT_STREQ(orvo::traceBackendChoiceName(0), "Generic");
  EXPECT_STREQ(orvo::traceBackendChoiceName(1), "DXR");
  EXPECT_STREQ(orvo::traceBackendChoiceName(2), "");
  EXPECT_STREQ(orvo::traceBackendChoiceName(-1), "");
}

}  // namespace
