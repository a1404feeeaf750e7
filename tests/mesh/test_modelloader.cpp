// Mesh blocks: round trips, the older "data"-field form, skipping, and refused meshes.
#include "mesh/modelloader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/memorystream.h"
#include "core/serializer.h"
#include "mesh/meshfixtures.h"

using namespace orvo;

namespace {

// The meshes are written back to back with no count in front, so a reader has to call readMesh or
// skipMesh once for each.
std::string writeMeshes(std::initializer_list<SmartReference<Mesh>> p_meshes) {
  MemoryWriteStream out(0, 4096);
  Serializer serializer(&out);
  for (const SmartReference<Mesh>& mesh : p_meshes) EXPECT_TRUE(ModelLoader::writeMesh(serializer, mesh));
  // The length is passed explicitly because the binary data can hold zero bytes, at which a plain
  // C string would end.
  return std::string(out.data(), size_t(out.size()));
}

SmartReference<Mesh> fullMesh() {
  SmartReference<Mesh> mesh = kvtest::splitCube();
  mesh->setDynamic(true);
  // Colour with 4 components, spare slots of 1 and 5 components, -0.0 and a NaN payload.
  float* colour = mesh->setVertexAttribute(MESH_ATTR_COLOR, 4);
  for (uint32_t i = 0; i < 24 * 4; ++i) colour[i] = float(i) * 0.125f;
  colour[5] = -0.0f;
  uint32_t nanBits = 0x7fc01234u;
  // The bits are copied in rather than assigned as a number, so the payload is exactly the one
  // given here.
  std::memcpy(&colour[6], &nanBits, 4);
  float* spare = mesh->setVertexAttribute(MESH_ATTR_SPARE0, 1);
  for (uint32_t i = 0; i < 24; ++i) spare[i] = -float(i);
  float* wide = mesh->setVertexAttribute(MESH_ATTR_SPARE2, 5);
  for (uint32_t i = 0; i < 24 * 5; ++i) wide[i] = float(i) / 3.0f;
  // The count is set first, as the copy below needs room for four indices.
  mesh->setWireframeIndexCount(4);
  const uint32_t wire[4] = {0, 1, 1, 2};
  std::memcpy(mesh->wireframeIndices(), wire, sizeof(wire));
  // Each cube face is a group of two triangles, six indices apart; the last one starts at 30 and
  // ends at index 36.
  for (uint32_t f = 0; f < 6; ++f) mesh->polyGroups.push_back({6 * f, 2});
  return mesh;
}

}  // namespace

TEST(ModelLoader, RoundTripKeepsEveryBit) {
  SmartReference<Mesh> mesh = fullMesh();
  std::string bytes = writeMeshes({mesh});
  MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
  Serializer serializer(&in);
  SmartReference<Mesh> read = ModelLoader::readMesh(serializer);
  ASSERT_TRUE(read);
  // The reader must stop exactly at the end of the block, since the next mesh in a stream starts
  // there.
  EXPECT_EQ(in.tell(), int64_t(bytes.size()));
  // The id belongs to the object in memory, so a mesh that was read back gets one of its own.
  EXPECT_NE(read->uniqueId(), mesh->uniqueId());
  EXPECT_TRUE(read->isDynamic());
  ASSERT_EQ(read->numVertices(), 24u);
  for (uint32_t slot = 0; slot < kMeshAttributeSlots; ++slot) {
    ASSERT_EQ(read->components(slot), mesh->components(slot)) << slot;
    if (mesh->components(slot)) {
      // Compared as bytes because float comparison would fail on the NaN, which never equals
      // itself, and would let -0.0 turn into 0.0 unnoticed.
      EXPECT_EQ(std::memcmp(read->attribute(slot), mesh->attribute(slot), 24 * 4 * mesh->components(slot)), 0) << slot;
    }
  }
  EXPECT_EQ(std::memcmp(read->indices(), mesh->indices(), 36 * 4), 0);
  EXPECT_EQ(std::memcmp(read->wireframeIndices(), mesh->wireframeIndices(), 16), 0);
  ASSERT_EQ(read->polyGroups.size(), 6u);
  EXPECT_EQ(read->polyGroups[5].indexStart, 30u);
  // Written again, the bytes are the same.
  EXPECT_EQ(writeMeshes({read}), bytes);
}

TEST(ModelLoader, EmptyMeshAndMissingDesc) {
  std::string bytes = writeMeshes({makeReference<Mesh>(MeshDesc{})});
  // Eleven "Attrib" blocks and no "AttrDat", no "PGroups".
  EXPECT_EQ(bytes.find("AttrDat"), std::string::npos);
  EXPECT_EQ(bytes.find("PGroups"), std::string::npos);
  MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
  Serializer serializer(&in);
  SmartReference<Mesh> read = ModelLoader::readMesh(serializer);
  ASSERT_TRUE(read);
  // An empty mesh is a valid result and differs from a null reference, which readMesh returns for
  // a refused mesh.
  EXPECT_EQ(read->numVertices(), 0u);
  EXPECT_TRUE(read->polyGroups.empty());
  EXPECT_EQ(in.tell(), int64_t(bytes.size()));
  // No "Desc" at all: an empty mesh, silently.
  SmartReference<Mesh> none = ModelLoader::readMesh(serializer);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->numIndices(), 0u);
  EXPECT_FALSE(ModelLoader::writeMesh(serializer, nullptr));
}

TEST(ModelLoader, SkipEndsWhereReadEndsAndDamageStopsAtTheNextMesh) {
  SmartReference<Mesh> first = fullMesh();
  SmartReference<Mesh> second = kvtest::splitCube();
  std::string bytes = writeMeshes({first, second});
  // Equal content gives an equal length, so the size of this separate copy marks where the first
  // mesh ends inside the joined bytes.
  const std::string one = writeMeshes({fullMesh()});
  {
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer serializer(&in);
    ModelLoader::skipMesh(serializer);
    EXPECT_EQ(in.tell(), int64_t(one.size()));
    SmartReference<Mesh> read = ModelLoader::readMesh(serializer);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->numIndices(), 36u);
  }
  // Cut the first mesh's "Wframe" and "WFrDat" out: it is refused, the second still reads.
  size_t wframe = bytes.find("Wframe");
  size_t groups = bytes.find("PGroups");
  ASSERT_NE(wframe, std::string::npos);
  std::string damaged = bytes.substr(0, wframe) + bytes.substr(groups);
  MemoryReadStream in(damaged.data(), int64_t(damaged.size()));
  Serializer serializer(&in);
  std::string refusal;
  EXPECT_FALSE(ModelLoader::readMesh(serializer, &refusal));
  // rfind with position 0 can match only at the very start, so this tests that the message begins
  // with the prefix.
  EXPECT_EQ(refusal.rfind("ModelLoader::readMesh - ", 0), 0u) << refusal;
  EXPECT_NE(refusal.find("\"Wframe\" block"), std::string::npos) << refusal;
  // The same serializer carries on: the refused read must have moved past the rest of the damaged
  // mesh, or this call would start in the middle of it.
  SmartReference<Mesh> read = ModelLoader::readMesh(serializer);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->numVertices(), 24u);
  EXPECT_EQ(in.tell(), int64_t(damaged.size()));
}
