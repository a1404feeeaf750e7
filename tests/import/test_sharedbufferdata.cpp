// The mesh converters' shared record: sub-meshes from sections, array allocation, and the
// FNV-1 weld table.
#include "import/sharedbufferdata.h"
#include "import/vertexhashtable.h"
#include "importfixture.h"
#include "material/materialcreate.h"

namespace kvtest {
namespace {

// Only the counts are set, since the tests below compare sub-mesh ranges against them: 6 indices
// are two triangles and 8 wireframe indices are four edges.
orvo::SmartReference<orvo::MeshSceneObject> meshObject(orvo::Scene* p_scene) {
  orvo::MeshDesc desc;
  desc.numVertices = 4;
  desc.numIndices = 6;
  desc.numWireframeIndices = 8;
  orvo::SmartReference<orvo::MeshSceneObject> object(new orvo::MeshSceneObject(p_scene));
  orvo::SmartReference<orvo::Mesh> mesh(new orvo::Mesh(desc));
  object->mesh = mesh;
  return object;
}

TEST_F(ImportTest, SectionsBecomeSubMeshesInOrder) {
  orvo::SmartReference<orvo::MeshSceneObject> object = meshObject(scene.get());
  orvo::SharedBufferData data;
  data.sections.push_back({"top", orvo::createMaterial("top", nullptr, true), 0, 3, 0, 4});
  data.sections.push_back({"side", nullptr, 3, 3, 4, 4});
  EXPECT_TRUE(data.createSubMeshObjects(*object));
  ASSERT_EQ(object->getChildCount(), 2u);
  const auto& side = static_cast<const orvo::SubMeshSceneObject&>(*object->getChild(1));
  EXPECT_EQ(object->getChild(0)->name, "top");
  EXPECT_EQ(side.name, "side");
  EXPECT_EQ(side.savedRange.indexStart, 3u);
  EXPECT_EQ(side.savedRange.lineStart, 4u);
  EXPECT_TRUE(side.getMaterial());  // the default material stands in
  EXPECT_TRUE(object->flags & orvo::SOF_COLLAPSED);

  // With no sections, a single sub-mesh must span all the mesh's indices and lines.
  orvo::SmartReference<orvo::MeshSceneObject> plain = meshObject(scene.get());
  orvo::SharedBufferData none;
  none.createSubMeshObjects(*plain);
  ASSERT_EQ(plain->getChildCount(), 1u);
  const auto& all = static_cast<const orvo::SubMeshSceneObject&>(*plain->getChild(0));
  EXPECT_EQ(all.name, "Default");
  EXPECT_EQ(all.savedRange.indexStart, 0u);
  EXPECT_EQ(all.savedRange.indexCount, 6u);
  EXPECT_EQ(all.savedRange.lineCount, 8u);
}

TEST(SharedBufferData, AllocateReplacesTheArrays) {
  orvo::SharedBufferData data;
  data.allocate(10, 4, true, true, true, true);
  EXPECT_TRUE(data.srcNormalsIndex && data.sourcePositions && data.normalsCopy);
  // Smaller counts and three flags turned off on the same record show that arrays from the first
  // call do not linger.
  data.allocate(6, 2, false, false, true, false);
  EXPECT_EQ(data.vertexCount, 6u);
  EXPECT_EQ(data.numSrcVertices, 2);
  EXPECT_TRUE(data.positions && data.perSource && data.srcVertexIndex);
  EXPECT_FALSE(data.srcNormalsIndex || data.sourcePositions || data.normalsCopy);
}

TEST(VertexHashTable, FnvKeysFindTheFirstPairOfAKey) {
  // Published FNV-1 64 values.
  EXPECT_EQ(orvo::fnv1Hash64("", 0), 0xcbf29ce484222325ull);
  // FNV-1 multiplies before it xors in each byte; the FNV-1a order would give other values here.
  EXPECT_EQ(orvo::fnv1Hash64("a", 1), 0xaf63bd4c8601b7beull);
  EXPECT_EQ(orvo::fnv1Hash64("foobar", 6), 0x340d8765a4dda9c2ull);
  orvo::VertexHashTable table;
  EXPECT_EQ(table.find(42), -1);
  // The keys share their low 14 bits and differ only above them: i = 150 gives 150 * 16384 + 7 =
  // 2457607.
  for (uint32_t i = 0; i < 200; ++i) table.insert(uint64_t(i) << 14 | 7, i);  // one bucket, past its first room
  // i = 0 already gave key 7, so this adds a second pair under an existing key.
  table.insert(7, 500);
  EXPECT_EQ(table.find(uint64_t(150) << 14 | 7), 150);
  EXPECT_EQ(table.find(7), 0);  // the first pair with key 7 is vertex 0's
  EXPECT_EQ(table.find(8), -1);
}

}  // namespace
}  // namespace kvtest
