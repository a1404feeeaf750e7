// Mesh and sub-mesh objects on the shared validated device (mesh buffers and materials are GPU
// resources): grouped numbers, the tracer's view of a mesh object, the undo cache reusing and
// refusing meshes, and subdivision stored as settings and made again on read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "gpufixture.h"
#include "mesh/meshmeasure.h"
#include "mesh/subdivision/meshsubdivision.h"
#include "resource/resource.h"
#include "scene/documentsceneobject.h"
#include "scene/editorhistory.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

namespace {

using namespace orvo;

TEST(MeshStatistics, GroupedNumbers) {
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {1600, "1,600"}, {123456, "123,456"}, {12345678, "12,345,678"},
      {4294967295u, "4,294,967,295"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(formatGroupedNumber(value), text) << value;
}

class MeshObjects : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    history.reset();
    scene = nullptr;
    releaseAllResources();
    GpuTest::TearDown();
  }

  // A plane mesh object with two sub-meshes (one triangle each) under the root.
  MeshSceneObject* addPlane(const char* p_name) {
    SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
    object->name = p_name;
    scene->addObject(object);
    EXPECT_TRUE(object->setMesh(createPlaneMesh(2.0f), 0));
    for (uint32_t i = 0; i < 2; ++i) {
      SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
      sub->uid = scene->newUid();
      sub->name = "Part " + std::to_string(i);
      object->addChild(sub, false);
      sub->setup(nullptr, 3 * i, 3, 0, object->mesh->numWireframeIndices());
    }
    return object.get();
  }

  SmartReference<Scene> scene{new Scene(true)};
  std::unique_ptr<EditorHistory> history{new EditorHistory(*scene)};
};

TEST_F(MeshObjects, TracerViewFollowsHiddenSubMeshes) {
  MeshSceneObject* object = addPlane("Plane");
  EXPECT_EQ(scene->subMeshDrawList.size(), 2u);
  std::vector<SubMeshDrawItem*> items;
  object->collectSubMeshRanges(items, false);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->drawRecord, &object->drawRecord);
  const uint64_t both = object->computeHash(false);
  EXPECT_FALSE(object->isHidden());

  SceneObject* second = object->getChild(1).get();
  second->setHidden(true, true);
  EXPECT_EQ(scene->subMeshDrawList.size(), 1u);
  items.clear();
  object->collectSubMeshRanges(items, false);
  EXPECT_EQ(items.size(), 1u);
  EXPECT_NE(object->computeHash(false), both);
  EXPECT_EQ(object->computeHash(true), both);
  object->getChild(0)->setHidden(true, true);
  EXPECT_TRUE(object->isHidden());  // no visible sub-mesh left

  // Without a mesh: logged, still a success, and no buffers.
  clearLastLogError();
  EXPECT_TRUE(object->setMesh(nullptr, 0));
  EXPECT_FALSE(object->drawRecord.meshBuffer);
  Bounds box{};
  EXPECT_FALSE(object->getBounds(box));
}

TEST_F(MeshObjects, UndoReusesMeshesUnlessTheDocumentScaleChanged) {
  MeshSceneObject* object = addPlane("Plane");
  history->sceneOpened();
  const Mesh* original = object->mesh.get();
  object->transform.translation[0] = 5.0f;
  object->propagateTransformChanged();
  history->commitEdit();

  // An undo of a move hands the very same mesh and buffer to the object read back.
  const MeshBuffer* buffer = object->drawRecord.meshBuffer.get();
  ASSERT_TRUE(history->stepHistory(-1));
  auto* back = static_cast<MeshSceneObject*>(scene->findObjectByName("Plane"));
  ASSERT_NE(back, nullptr);
  EXPECT_NE(back, object);
  EXPECT_EQ(back->mesh.get(), original);
  EXPECT_EQ(back->drawRecord.meshBuffer.get(), buffer);
  EXPECT_EQ(back->drawRecord.world.m[12], 0.0f);
  EXPECT_EQ(scene->subMeshDrawList.size(), 2u);

  // A scale change rewrites the mesh; undoing it must not reuse the scaled mesh.
  ASSERT_TRUE(history->stepHistory(1));
  back = static_cast<MeshSceneObject*>(scene->findObjectByName("Plane"));
  const Bounds before = back->getLocalBounds();
  scene->document->scaleEdit = 2.0f;
  scene->document->changeScale();
  back = static_cast<MeshSceneObject*>(scene->findObjectByName("Plane"));
  EXPECT_FLOAT_EQ(back->getLocalBounds().maximum.x, 2.0f * before.maximum.x);
  history->commitEdit();
  const Mesh* scaled = back->mesh.get();
  ASSERT_TRUE(history->stepHistory(-1));
  back = static_cast<MeshSceneObject*>(scene->findObjectByName("Plane"));
  EXPECT_NE(back->mesh.get(), scaled);
  EXPECT_FLOAT_EQ(back->getLocalBounds().maximum.x, before.maximum.x);
  EXPECT_TRUE(back->drawRecord.meshBuffer);
}

TEST_F(MeshObjects, SubdivisionIsStoredAsSettingsAndMadeAgainOnRead) {
  MeshSceneObject* object = addPlane("Plane");
  const Mesh* base = object->mesh.get();
  MeshSubdivisionDescriptor& sd = *object->subdivision;
  sd.enabled = true;
  sd.mode = SUBDIVISION_REGULAR;
  sd.setLevel(2);
  sd.pnTessellation = 4;
  sd.pnSmoothing = 0.25f;
  sd.keepHardEdges = true;
  sd.sharpenCorners = false;
  object->applySubdivisionEnabled();
  ASSERT_EQ(sd.appliedLevel, 2u);
  EXPECT_NE(object->mesh.get(), base);
  MemoryWriteStream out(1 << 16, 1 << 16);
  Serializer writer(&out, STREAM_SCENE_FILE);
  ASSERT_TRUE(scene->write(writer));
  const std::string bytes(out.data(), size_t(out.size()));

  SmartReference<Scene> again(new Scene(true));
  MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
  Serializer reader(&in, STREAM_SCENE_FILE);
  ASSERT_EQ(again->read(reader, nullptr), 1);
  auto* read = static_cast<MeshSceneObject*>(again->findObjectByName("Plane"));
  ASSERT_NE(read, nullptr);
  const MeshSubdivisionDescriptor& r = *read->subdivision;
  EXPECT_TRUE(MeshSubdivisionDescriptor::sameSettings(r, sd));
  EXPECT_FLOAT_EQ(r.pnSmoothing, 0.25f);
  // The file holds the base mesh (two triangles of one quad polygon: the wireframe has no
  // diagonal); reading subdivides it again into 4^2 quads of two triangles.
  ASSERT_TRUE(r.baseMesh);
  EXPECT_EQ(r.baseMesh->numIndices(), 6u);
  EXPECT_EQ(r.appliedLevel, 2u);
  ASSERT_TRUE(read->mesh);
  EXPECT_EQ(read->mesh->numTriangles(), 16u * 2u);
  EXPECT_EQ(again->subMeshDrawList.size(), 2u);

  // Switched off: the base mesh with its own buffer and ranges again.
  read->subdivision->enabled = false;
  read->applySubdivisionEnabled();
  EXPECT_EQ(read->mesh->numIndices(), 6u);
  EXPECT_EQ(read->subdivision->appliedLevel, 0u);
  EXPECT_FALSE(read->subdivision->baseMesh);
  again = nullptr;
}

TEST_F(MeshObjects, TessellationLevelsFallBackToTheLastLevelThatWorked) {
  MeshSceneObject* object = addPlane("Plane");
  MeshSubdivisionDescriptor& sd = *object->subdivision;
  sd.enabled = true;
  sd.setLevel(2);
  ASSERT_TRUE(object->setTessellationLevel(2, false));
  const Mesh* shown = object->mesh.get();
  ASSERT_EQ(shown->numTriangles(), 32u);
  // Level 0 or less, and the level on display without force, change nothing.
  EXPECT_TRUE(object->setTessellationLevel(0, false));
  EXPECT_TRUE(object->setTessellationLevel(2, false));
  EXPECT_EQ(object->mesh.get(), shown);
  EXPECT_TRUE(object->setTessellationLevel(2, true));
  EXPECT_NE(object->mesh.get(), shown);

  // A level whose counts pass 32-bit indices fails and falls back to level 2.
  const uint32_t before = logEntryCount();
  EXPECT_TRUE(object->setTessellationLevel(40, false));
  bool restoring = false;
  for (uint32_t i = before; i < logEntryCount(); ++i) {
    LogEntry entry;
    restoring = restoring || (getLogEntry(i, entry) &&
                              entry.text.find("MeshSceneObject::setTessellationLevel - restoring MRU") != std::string::npos);
  }
  EXPECT_TRUE(restoring);
  EXPECT_EQ(sd.appliedLevel, 2u);
  EXPECT_EQ(sd.level, 2u);
  EXPECT_EQ(object->mesh->numTriangles(), 32u);
  EXPECT_TRUE(object->drawRecord.meshBuffer);

  // The displayed triangles map back to the first triangle of the one base polygon.
  uint32_t start = 99;
  EXPECT_TRUE(MeshSubdivision::polyGroupOriginStartTriangle(sd, 31, start));
  EXPECT_EQ(start, 0u);
  EXPECT_FALSE(MeshSubdivision::polyGroupOriginStartTriangle(sd, 32, start));
}

TEST_F(MeshObjects, SubMeshOutsideAMeshObjectIsInert) {
  SmartReference<SceneObject> group = scene->createObject(fourCC("GRPO"));
  scene->addObject(group);
  SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
  group->addChild(sub, false);
  sub->setup(nullptr, 0, 3, 0, 0);
  EXPECT_EQ(sub->getParentMesh(), nullptr);
  EXPECT_EQ(sub->drawItem.drawRecord, nullptr);
  EXPECT_EQ(scene->subMeshDrawList.size(), 0u);
  EXPECT_TRUE(sub->getMaterial());  // the shared default material
  float distance = 100.0f;
  EXPECT_FALSE(sub->intersectRay({0, 0, 5}, {0, 0, -1}, distance, false, 45.0f, true));
}

}  // namespace
