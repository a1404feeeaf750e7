// The glTF writer's binary layout: vertex colours clamped to bytes with alpha 255, 16-bit
// indices of odd count padded outside their view, the second sub-mesh's index offset, zero
// and non-finite tangents of unit length, non-finite positions written as
// 0 (counted); and the GLB container's padding, its missing BIN chunk for an empty buffer and
// its 4 GiB limit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "export/gltfscene.h"
#include "exportscenefixture.h"

namespace {

using namespace orvo;
using exporttest::ExportScene;
using exporttest::makeMesh;

class GLTFMeshLayout : public ExportScene {};

template <class T>
T at(const GLTFScene& p_scene, uint32_t p_byte) {
  T value;
  std::memcpy(&value, p_scene.bin.data() + p_byte, sizeof(T));
  return value;
}

//   3 triangles, 2 sub-meshes (6 + 3 indices), 5 vertices; vertex 4 has a NaN x.
TEST_F(GLTFMeshLayout, ColoursIndicesTangentsAndNonFiniteValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  SmartReference<Mesh> mesh = makeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, nan, 2, 0}, {0, 1, 2, 0, 2, 3, 2, 3, 4},
                                       {{0, 2}, {6, 1}});
  float* colors = mesh->setVertexAttribute(MESH_ATTR_COLOR, 3);
  const float values[15] = {1.0f, 0.5f, 0.0f, 1.2f, -0.1f, nan, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(colors, values, sizeof(values));
  mesh->setVertexAttribute(MESH_ATTR_TANGENT, 3);  // zero; the object may compute its own
  mesh->setVertexAttribute(MESH_ATTR_BITANGENT, 3);
  MeshSceneObject* object = addMesh("M", nullptr, mesh, {{0, 6}, {6, 3}});

  GLTFScene gltf;
  gltf.settings.scene = scene.get();
  gltf.settings.format.materials = false;
  ExportMeshOptions options;
  options.keepPolygons = 0;
  options.weld = 0;
  options.vertexColors = 1;
  options.texcoords1 = 0;
  ASSERT_EQ(gltf.processMesh(object, options), 0);
  ASSERT_EQ(gltf.meshes[0].primitives.size(), 2u);
  const GLTFPrimitive& p = gltf.meshes[0].primitives[0];

  // Colours: 1 -> 255, 0.5 -> 127, 1.2 -> 255, -0.1 and NaN -> 0; alpha 255.
  ASSERT_GE(p.color0, 0);
  const GLTFAccessor& color = gltf.accessors[size_t(p.color0)];
  EXPECT_EQ(color.componentType, GLTF_UNSIGNED_BYTE);
  EXPECT_TRUE(color.normalized);
  EXPECT_EQ(color.componentCount, 4u);
  const uint32_t colorAt = gltf.bufferViews[color.bufferView].byteOffset;
  const uint8_t want[8] = {255, 127, 0, 255, 255, 0, 0, 255};
  EXPECT_EQ(std::memcmp(gltf.bin.data() + colorAt, want, 8), 0);

  // Indices: 9 x 2 bytes in the view, 2 zero bytes after it; the second range starts at 12.
  const GLTFAccessor& first = gltf.accessors[size_t(p.indices)];
  const GLTFAccessor& second = gltf.accessors[size_t(gltf.meshes[0].primitives[1].indices)];
  EXPECT_EQ(first.componentType, GLTF_UNSIGNED_SHORT);
  EXPECT_EQ(first.bufferView, second.bufferView);
  EXPECT_EQ(first.byteOffset, 0u);
  EXPECT_EQ(second.byteOffset, 12u);
  EXPECT_EQ(second.count, 3u);
  const GLTFBufferView& indexView = gltf.bufferViews[first.bufferView];
  EXPECT_EQ(indexView.byteLength, 18u);
  EXPECT_EQ(gltf.bin.size(), int64_t(indexView.byteOffset) + 20);
  EXPECT_EQ(at<uint16_t>(gltf, indexView.byteOffset + 16), 4);
  EXPECT_EQ(at<uint16_t>(gltf, indexView.byteOffset + 18), 0);
  for (const GLTFBufferView& view : gltf.bufferViews) EXPECT_EQ(view.byteOffset % 4, 0u);

  // Tangents (as the object computed them, NaN near the NaN vertex): unit length, w = +-1.
  ASSERT_GE(p.tangent, 0);
  const GLTFAccessor& tangent = gltf.accessors[size_t(p.tangent)];
  ASSERT_EQ(tangent.componentCount, 4u);
  for (uint32_t i = 0; i < 5; ++i) {
    const uint32_t base = gltf.bufferViews[tangent.bufferView].byteOffset + i * 16;
    const float x = at<float>(gltf, base), y = at<float>(gltf, base + 4), z = at<float>(gltf, base + 8);
    EXPECT_NEAR(x * x + y * y + z * z, 1.0f, 1e-6f) << i;
    EXPECT_EQ(std::fabs(at<float>(gltf, base + 12)), 1.0f) << i;
  }

  // The NaN position is written as 0 and counted; min and max come from the written values.
  const GLTFAccessor& position = gltf.accessors[size_t(p.position)];
  EXPECT_EQ(at<float>(gltf, gltf.bufferViews[position.bufferView].byteOffset + 48), 0.0f);
  EXPECT_GE(gltf.nonFiniteCount(), 1u);
  EXPECT_EQ(position.min[0], 0.0);
  EXPECT_EQ(position.max[0], 1.0);
  EXPECT_EQ(position.max[1], 2.0);
  EXPECT_EQ(p.material, -1);
}

// A mesh without triangles adds nothing: glTF has no empty accessors.
TEST_F(GLTFMeshLayout, MeshWithoutTrianglesIsLeftOut) {
  MeshSceneObject* object = addMesh("Empty", nullptr, makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {}), {{0, 0}});
  GLTFScene gltf;
  gltf.settings.scene = scene.get();
  EXPECT_EQ(gltf.processMesh(object, ExportMeshOptions()), -1);
  EXPECT_TRUE(gltf.nodes.empty());
  EXPECT_EQ(gltf.bin.size(), 0);
}

uint32_t word(const MemoryWriteStream& p_stream, int64_t p_at) {
  uint32_t value;
  std::memcpy(&value, p_stream.data() + p_at, 4);
  return value;
}

TEST(GLBContainer, PaddingChunksAndLimit) {
  struct Case {
    const char* json;
    int64_t binSize;
    uint32_t jsonChunk, length;
  };
  const Case cases[] = {
      {"{}  ", 0, 4, 24},       // a multiple of 4: no blanks; no BIN chunk
      {"{ }  ", 6, 8, 44},      // 4k + 1: three blanks; BIN 6 -> 8 with two zeros
      {"{}", 4, 4, 36},
  };
  for (const Case& c : cases) {
    MemoryWriteStream json(64, 64), bin(64, 64), out(64, 64);
    json.write(c.json, int64_t(std::strlen(c.json)));
    const char data[6] = {1, 2, 3, 4, 5, 6};
    if (c.binSize) bin.write(data, c.binSize);
    ASSERT_TRUE(writeGLBContainer(json, bin, out));
    EXPECT_EQ(word(out, 0), 0x46546C67u);
    EXPECT_EQ(word(out, 4), 2u);
    EXPECT_EQ(word(out, 8), c.length) << c.json;
    EXPECT_EQ(out.size(), int64_t(c.length));
    EXPECT_EQ(word(out, 12), c.jsonChunk);
    EXPECT_EQ(word(out, 16), 0x4E4F534Au);
    for (uint32_t i = uint32_t(std::strlen(c.json)); i < c.jsonChunk; ++i) EXPECT_EQ(out.data()[20 + i], ' ');
    if (c.binSize) {
      EXPECT_EQ(word(out, 20 + c.jsonChunk), uint32_t((c.binSize + 3) & ~3));
      EXPECT_EQ(word(out, 24 + c.jsonChunk), 0x004E4942u);
      for (int64_t i = c.binSize; i < ((c.binSize + 3) & ~3); ++i) EXPECT_EQ(out.data()[28 + c.jsonChunk + i], 0);
    }
  }
  EXPECT_TRUE(glbFitsIn32Bits(1000, 0xFFFFFFFFull - 1000 - 28 - 3));
  EXPECT_FALSE(glbFitsIn32Bits(1000, 0xFFFFFFFFull - 1000));
  EXPECT_FALSE(glbFitsIn32Bits(0, 0x100000000ull));
}

}  // namespace
