// Mesh and sub-mesh objects on the shared validated device (mesh buffers and materials are GPU
// resources): grouped numbers, the tracer's view of a mesh object, the undo cache reusing and
// refusing meshes, and subdivision stored as settings and made again on read.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <string>
#include <vector>

#include "anim/animationdeformerblendshapes.h"
#include "anim/importedanimationset.h"
#include "anim/sceneobjectanimator.h"
#include "app/editor.h"
#include "core/cursor.h"
#include "core/eventqueue.h"
#include "core/log.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "cpr/render.h"
#include "gpufixture.h"
#include "material/materialresource.h"
#include "mesh/meshmeasure.h"
#include "mesh/objfixture.h"
#include "mesh/subdivision/adaptivemesh.h"
#include "mesh/subdivision/meshsubdivision.h"
#include "resource/resource.h"
#include "scene/documentsceneobject.h"
#include "scene/externalsceneobject.h"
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

Editor* editorOf(const SmartReference<Scene>& p_scene) {
  auto* editor = new Editor();
  editor->setScene(p_scene);
  editor->createHistories();
  return editor;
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

  // Subdivision switched on at a level too deep to be made: the base mesh stays on display.
  static void failALevel(MeshSceneObject* p_object) {
    MeshSubdivisionDescriptor& sd = *p_object->subdivision;
    sd.enabled = true;
    EXPECT_FALSE(p_object->setTessellationLevel(40, false));
    ASSERT_EQ(sd.appliedLevel, 0u);
    ASSERT_TRUE(sd.baseMesh);
  }

  // The next level is made from p_mesh, and p_mesh is shown once subdivision goes off.
  static void expectNextLevelAndOffShow(MeshSceneObject* p_object, const Mesh* p_mesh) {
    ASSERT_TRUE(p_object->setTessellationLevel(1, true));
    EXPECT_EQ(p_object->subdivision->baseMesh.get(), p_mesh);
    p_object->subdivision->enabled = false;
    p_object->applySubdivisionEnabled();
    EXPECT_EQ(p_object->mesh.get(), p_mesh);
  }

  // A dynamic mesh object with one sub-mesh over the whole mesh, under a model whose blend
  // shapes move it (r_shapes, sized to the mesh's vertices).
  MeshSceneObject* addBlendShapedMesh(SmartReference<Mesh> p_mesh, AnimationDeformerBlendShapes*& r_shapes) {
    SmartReference<ExternalSceneObject> model(new ExternalSceneObject(scene.get()));
    model->name = "Model";
    scene->addObject(SmartReference<SceneObject>(model.get()));
    r_shapes = new AnimationDeformerBlendShapes();
    r_shapes->objectIndex = 1;
    model->getAnimationSet().importedSet.addAnimationDeformer(r_shapes);
    SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
    model->addChild(SmartReference<SceneObject>(object.get()), false);
    object->getAnimator()->setModelAnimationPart(1);
    EXPECT_TRUE(object->setMesh(p_mesh, 0));
    EXPECT_TRUE(object->makeDynamic());
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
    sub->uid = scene->newUid();
    object->addChild(sub, false);
    sub->setup(nullptr, 0, object->mesh->numIndices(), 0, object->mesh->numWireframeIndices());
    r_shapes->vertexCount = object->mesh->numVertices();
    return object.get();
  }

  SmartReference<Scene> scene{new Scene(true)};
  // The editor's undo over this scene (no windows).
  std::unique_ptr<Editor> history{editorOf(scene)};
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
  history->resetHistory();
  const Mesh* original = object->mesh.get();
  object->transform.translation[0] = 5.0f;
  object->propagateTransformChanged();
  history->commitHistory(false, false);

  // An undo of a move hands the very same mesh and buffer to the object read back.
  const MeshBuffer* buffer = object->drawRecord.meshBuffer.get();
  // Held, so that the object read back cannot take its address.
  const SmartReference<SceneObject> oldObject(object);
  ASSERT_TRUE(history->stepHistory(-1));
  auto* back = static_cast<MeshSceneObject*>(scene->findObjectByName("Plane"));
  ASSERT_NE(back, nullptr);
  EXPECT_NE(back, object) << "the step reads a new object";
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
  history->commitHistory(false, false);
  const Mesh* scaled = back->mesh.get();
  ASSERT_TRUE(history->stepHistory(-1));
  back = static_cast<MeshSceneObject*>(scene->findObjectByName("Plane"));
  EXPECT_NE(back->mesh.get(), scaled);
  EXPECT_FLOAT_EQ(back->getLocalBounds().maximum.x, before.maximum.x);
  EXPECT_TRUE(back->drawRecord.meshBuffer);
}

TEST_F(MeshObjects, UndoOfAScaleChangeOnASubdividedObjectGivesBackItsUnscaledBaseMesh) {
  MeshSceneObject* object = addPlane("Plane");
  MeshSubdivisionDescriptor& sd = *object->subdivision;
  sd.enabled = true;
  sd.mode = SUBDIVISION_REGULAR;
  sd.setLevel(1);
  object->applySubdivisionEnabled();
  ASSERT_EQ(sd.appliedLevel, 1u);
  history->resetHistory();
  const Bounds before = object->getLocalBounds();
  scene->document->scaleEdit = 2.0f;
  scene->document->changeScale();
  auto* back = static_cast<MeshSceneObject*>(scene->findObjectByName("Plane"));
  ASSERT_NE(back, nullptr);
  EXPECT_FLOAT_EQ(back->getLocalBounds().maximum.x, 2.0f * before.maximum.x);
  history->commitHistory(false, false);
  ASSERT_TRUE(history->stepHistory(-1));
  back = static_cast<MeshSceneObject*>(scene->findObjectByName("Plane"));
  ASSERT_NE(back, nullptr);
  EXPECT_FLOAT_EQ(back->getLocalBounds().maximum.x, before.maximum.x);
  ASSERT_TRUE(back->subdivision->baseMesh);
  float lo[3], hi[3];
  ASSERT_TRUE(computeMeshBounds(back->subdivision->baseMesh, lo, hi));
  EXPECT_FLOAT_EQ(hi[0], before.maximum.x);
  back->subdivision->enabled = false;
  back->applySubdivisionEnabled();
  EXPECT_FLOAT_EQ(back->getLocalBounds().maximum.x, before.maximum.x);
  // Stepped forward again, the scaled state comes back.
  ASSERT_TRUE(history->stepHistory(1));
  back = static_cast<MeshSceneObject*>(scene->findObjectByName("Plane"));
  ASSERT_NE(back, nullptr);
  EXPECT_FLOAT_EQ(back->getLocalBounds().maximum.x, 2.0f * before.maximum.x);
}

// Opening a scene keeps the shader programs the new scene asks for again (the very same
// programs, not compiled anew) and still leaves nothing in the cache that only the cache holds.
TEST_F(MeshObjects, OpenKeepsTheShaderProgramsTheNewSceneUsesAndEvictsTheRest) {
  addPlane("Plane");
  const std::string path = ::testing::TempDir() + "kv_open_keeps_programs.qxscene";
  ASSERT_TRUE(history->saveScene(path, SCENE_SAVE_NORMAL, true));
  ASSERT_TRUE(history->loadScene(path, SCENE_OPEN_NORMAL, false, true));
  auto programs = [] {
    std::vector<const Resource*> found;
    SmartReference<ResourceCacheIterator> iterator;
    while (Resource* resource = nextResource(iterator))
      if (resource->typeCode() == RESOURCE_SHADER) found.push_back(resource);
    return found;
  };
  const std::vector<const Resource*> before = programs();
  ASSERT_FALSE(before.empty());

  ASSERT_TRUE(history->loadScene(path, SCENE_OPEN_NORMAL, false, true));
  EXPECT_EQ(programs(), before);
  SmartReference<ResourceCacheIterator> iterator;
  const char* name = nullptr;
  while (Resource* resource = nextResource(iterator, &name))
    EXPECT_GT(resource->refCount(), 1) << name << " is held by the cache alone after the open";
  std::remove(path.c_str());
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
  // A reduction (as a plugin may set, or left from Catmull-Clark) does not reduce a Regular
  // surface: it shows and stores full detail, as the file reads back.
  sd.reduction = 3;
  // Subdividing shows the wait cursor and takes it away again.
  resetCursorState();
  object->applySubdivisionEnabled();
  EXPECT_GT(waitCursorPushes(), 0);
  EXPECT_EQ(cursorDepth(), 0);
  ASSERT_EQ(sd.appliedLevel, 2u);
  EXPECT_NE(object->mesh.get(), base);
  EXPECT_EQ(sd.reduction, 0u);
  EXPECT_EQ(object->mesh->numTriangles(), 16u * 2u);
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

// A tangent space chosen while the object is subdivided reaches its base mesh too: that is the
// mesh shown once subdivision goes off, and the one the scene file keeps.
TEST_F(MeshObjects, TangentSpaceChosenWhileSubdividedReachesTheBaseMesh) {
  MeshSceneObject* object = addPlane("Plane");
  // Normals leaning off the plane: the 3ds Max tangents keep the face's direction (1, 0, 0),
  // the program's own are made perpendicular to each normal.
  {
    SmartReference<Mesh> leaning = createPlaneMesh(2.0f);
    const float normal[3] = {0.6f, 0.8f, 0.0f};
    std::copy(normal, normal + 3, leaning->attribute(MESH_ATTR_NORMAL));
    for (uint32_t v = 1; v < 4; ++v) std::copy(normal, normal + 3, leaning->attribute(MESH_ATTR_NORMAL) + 3 * v);
    object->setMesh(leaning, 0);
    object->setTangentSpace(0);
  }
  ASSERT_NEAR(object->mesh->attribute(MESH_ATTR_TANGENT)[0], 0.8f, 1e-5f);
  MeshSubdivisionDescriptor& sd = *object->subdivision;
  sd.enabled = true;
  sd.mode = SUBDIVISION_REGULAR;
  sd.setLevel(1);
  object->applySubdivisionEnabled();
  ASSERT_EQ(sd.appliedLevel, 1u);

  object->setTangentSpace(TANGENT_SPACE_3DSMAX);
  EXPECT_EQ(object->drawRecord.tangentSpace, TANGENT_SPACE_3DSMAX);
  EXPECT_EQ(sd.appliedLevel, 1u);
  EXPECT_EQ(object->mesh->numTriangles(), 8u);
  auto expectMaxTangents = [](const Mesh& p_mesh, const char* p_what) {
    SCOPED_TRACE(p_what);
    ASSERT_EQ(p_mesh.components(MESH_ATTR_TANGENT), 3u);
    for (uint32_t v = 0; v < p_mesh.numVertices(); ++v) {
      const float* t = p_mesh.attribute(MESH_ATTR_TANGENT) + 3 * v;
      EXPECT_NEAR(t[0], 1.0f, 1e-5f) << v;
      EXPECT_NEAR(t[1], 0.0f, 1e-5f) << v;
      EXPECT_NEAR(t[2], 0.0f, 1e-5f) << v;
    }
  };
  expectMaxTangents(*object->mesh, "subdivided");

  MemoryWriteStream out(1 << 16, 1 << 16);
  Serializer writer(&out, STREAM_SCENE_FILE);
  ASSERT_TRUE(scene->write(writer));
  const std::string bytes(out.data(), size_t(out.size()));

  object->subdivision->enabled = false;
  object->applySubdivisionEnabled();
  ASSERT_EQ(object->mesh->numIndices(), 6u);
  expectMaxTangents(*object->mesh, "subdivision off");

  SmartReference<Scene> again(new Scene(true));
  MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
  Serializer reader(&in, STREAM_SCENE_FILE);
  ASSERT_EQ(again->read(reader, nullptr), 1);
  auto* read = static_cast<MeshSceneObject*>(again->findObjectByName("Plane"));
  ASSERT_NE(read, nullptr);
  ASSERT_TRUE(read->subdivision->baseMesh);
  expectMaxTangents(*read->subdivision->baseMesh, "read back");
  again = nullptr;

  // Chosen while a level could not be made (the base mesh still on display): the next level
  // and the mesh shown when subdivision goes off are made from the mesh in the new convention.
  MeshSceneObject* second = addPlane("Second");
  failALevel(second);
  second->setTangentSpace(TANGENT_SPACE_MIKK);
  expectNextLevelAndOffShow(second, second->mesh.get());
}

// "Fix Mirrored Tangents" switched on while a subdivision level could not be made: the next
// level and the mesh shown once subdivision goes off are the split mesh.
TEST_F(MeshObjects, MirroredTangentsFixedWhileALevelFailedReachTheNextLevel) {
  MeshSceneObject* object = addPlane("Plane");
  {
    // The second triangle runs the other way round in texture space: its corners on the
    // diagonal are split from the first one's.
    SmartReference<Mesh> mirrored = createPlaneMesh(2.0f);
    mirrored->attribute(MESH_ATTR_TEXCOORD0)[6] = 2.0f;
    object->setMesh(mirrored, 0);
  }
  failALevel(object);
  object->setFixMirroredTangents(true);
  ASSERT_EQ(object->mesh->numVertices(), 6u);
  expectNextLevelAndOffShow(object, object->mesh.get());
}

// A scene file from before the 3ds Max tangents were mended ("tn3DSFix" set) with such an
// object subdivided: the tangents are made again and the object opens subdivided.
TEST_F(MeshObjects, OlderFileWithMaxTangentsOpensSubdivided) {
  MeshSceneObject* object = addPlane("Plane");
  {
    SmartReference<Mesh> leaning = createPlaneMesh(2.0f);
    const float normal[3] = {0.6f, 0.8f, 0.0f};
    for (uint32_t v = 0; v < 4; ++v) std::copy(normal, normal + 3, leaning->attribute(MESH_ATTR_NORMAL) + 3 * v);
    object->setMesh(leaning, 0);
    object->setTangentSpace(0);
  }
  // The program's own tangents stored under the 3ds Max convention, as such files hold them.
  object->drawRecord.tangentSpace = TANGENT_SPACE_3DSMAX;
  MeshSubdivisionDescriptor& sd = *object->subdivision;
  sd.enabled = true;
  sd.mode = SUBDIVISION_REGULAR;
  sd.setLevel(1);
  object->applySubdivisionEnabled();
  ASSERT_EQ(sd.appliedLevel, 1u);
  MemoryWriteStream out(1 << 16, 1 << 16);
  Serializer writer(&out, STREAM_SCENE_FILE);
  ASSERT_TRUE(scene->write(writer));
  std::string bytes(out.data(), size_t(out.size()));
  // The field's byte in the block's data area, which follows the field headers.
  const size_t block = bytes.find(std::string("MeshSO\0\0", 8));
  ASSERT_NE(block, std::string::npos);
  Serializer::BlockHeader header;
  std::memcpy(&header, bytes.data() + block, sizeof(header));
  bool patched = false;
  for (uint32_t f = 0; f < header.fieldCount; ++f) {
    Serializer::FieldHeader field;
    std::memcpy(&field, bytes.data() + block + 16 * (1 + size_t(f)), sizeof(field));
    if (field.name != serializerName("tn3DSFix")) continue;
    bytes[block + 16 * (1 + size_t(header.fieldCount)) + field.offset] = 1;
    patched = true;
  }
  ASSERT_TRUE(patched);

  SmartReference<Scene> again(new Scene(true));
  MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
  Serializer reader(&in, STREAM_SCENE_FILE);
  ASSERT_EQ(again->read(reader, nullptr), 1);
  auto* read = static_cast<MeshSceneObject*>(again->findObjectByName("Plane"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->drawRecord.tangentSpace, TANGENT_SPACE_3DSMAX);
  EXPECT_EQ(read->subdivision->appliedLevel, 1u);
  ASSERT_TRUE(read->mesh);
  EXPECT_EQ(read->mesh->numTriangles(), 8u);
  ASSERT_TRUE(read->subdivision->baseMesh);
  for (const Mesh* mesh : {read->subdivision->baseMesh.get(), read->mesh.get()}) {
    for (uint32_t v = 0; v < mesh->numVertices(); ++v) {
      const float* t = mesh->attribute(MESH_ATTR_TANGENT) + 3 * v;
      EXPECT_NEAR(t[0], 1.0f, 1e-5f) << v;
      EXPECT_NEAR(t[1], 0.0f, 1e-5f) << v;
    }
  }
  again = nullptr;
}

// A subdivided mesh object moved by blend shapes keeps what later refreshes need; the surface
// follows the moved base mesh into the displayed mesh (Regular mode) and a forced rebuild
// reuses the base level (Catmull-Clark).
TEST_F(MeshObjects, SubdividedSurfacesFollowABaseMeshMovedByBlendShapes) {
  for (uint32_t mode : {SUBDIVISION_REGULAR, SUBDIVISION_CATMULL_CLARK}) {
    SCOPED_TRACE(mode);
    AnimationDeformerBlendShapes* shapes = nullptr;
    MeshSceneObject* object = addBlendShapedMesh(createPlaneMesh(2.0f), shapes);
    ASSERT_FALSE(HasFailure());

    MeshSubdivisionDescriptor& sd = *object->subdivision;
    sd.enabled = true;
    sd.mode = mode;
    sd.setLevel(2);
    ASSERT_TRUE(object->setTessellationLevel(2, false));
    ASSERT_TRUE(sd.adaptiveMesh);
    // Everything stays for the per-frame refresh, with the neighbour links it smooths across.
    EXPECT_TRUE(sd.adaptiveMesh->baseInputLevel);
    EXPECT_FALSE(sd.adaptiveMesh->vertexSurfaces.empty());

    // The deformer lifts base vertex 0 (as posing does); the surface follows it, all but the
    // far side of the plane.
    sd.baseMesh->attribute(MESH_ATTR_POSITION)[1] = 1.0f;
    if (mode == SUBDIVISION_REGULAR) {
      ASSERT_TRUE(sd.adaptiveMesh->refreshFromExternalAnimation(sd));
    } else {
      ASSERT_TRUE(object->setTessellationLevel(2, true));
    }
    const Mesh& shown = *object->mesh;
    float highest = 0.0f;
    uint32_t lifted = 0;
    for (uint32_t v = 0; v < shown.numVertices(); ++v) {
      const float y = shown.attribute(MESH_ATTR_POSITION)[v * 3 + 1];
      highest = std::max(highest, y);
      lifted += y > 0.0f;
    }
    // The lifted corner is a border corner, which both modes keep where it is.
    EXPECT_FLOAT_EQ(highest, 1.0f);
    EXPECT_GT(lifted, 4u);
    EXPECT_LT(lifted, shown.numVertices());
  }
}

// Two quads folded along a hard edge: the vertices along it are split, one copy per face with
// that face's normal. A Regular surface moved by blend shapes keeps each copy's own normal and
// tangent frame from frame to frame.
//
//     v4 ---- v5
//     |  up  |        normal (0, 0, 1)
//     v2 ---- v3      the hinge, two copies of each corner
//     | front |       normal (0, -1, 0)
//     v0 ---- v1
TEST_F(MeshObjects, BlendShapeFramesKeepTheNormalsOfSplitVertices) {
  ObjFixture fixture;
  std::string error;
  ASSERT_TRUE(parseObjFixture("v 0 0 -1\nv 1 0 -1\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
                              "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0 2\nvt 1 2\nvt 1 3\nvt 0 3\nvn 0 -1 0\nvn 0 0 1\n"
                              "f 1/1/1 2/2/1 4/3/1 3/4/1\nf 3/5/2 4/6/2 6/7/2 5/8/2\n",
                              fixture, error))
      << error;
  AnimationDeformerBlendShapes* shapes = nullptr;
  MeshSceneObject* object = addBlendShapedMesh(fixture.mesh, shapes);
  ASSERT_FALSE(HasFailure());
  MeshSubdivisionDescriptor& sd = *object->subdivision;
  sd.enabled = true;
  sd.mode = SUBDIVISION_REGULAR;
  sd.setLevel(2);
  ASSERT_TRUE(object->setTessellationLevel(2, false));
  ASSERT_TRUE(sd.adaptiveMesh);
  const Mesh& shown = *object->mesh;
  const uint32_t count = shown.numVertices();
  auto stream = [&](uint32_t p_slot) {
    const float* at = shown.attribute(p_slot);
    return std::vector<float>(at, at + size_t(count) * 3);
  };
  const std::vector<float> normals = stream(MESH_ATTR_NORMAL), tangents = stream(MESH_ATTR_TANGENT),
                           bitangents = stream(MESH_ATTR_BITANGENT);
  // The hinge's copies really differ: some vertex faces up and some faces the front.
  uint32_t up = 0, front = 0;
  for (uint32_t v = 0; v < count; ++v) up += normals[v * 3 + 2] > 0.9f, front += normals[v * 3 + 1] < -0.9f;
  ASSERT_GT(up, 0u);
  ASSERT_GT(front, 0u);
  // A frame that moves nothing along the normals' directions: the whole mesh slides along x.
  float* base = sd.baseMesh->attribute(MESH_ATTR_POSITION);
  for (uint32_t v = 0; v < sd.baseMesh->numVertices(); ++v) base[v * 3] += 0.5f;
  ASSERT_TRUE(sd.adaptiveMesh->refreshFromExternalAnimation(sd));
  ASSERT_EQ(object->mesh.get(), &shown);
  EXPECT_EQ(stream(MESH_ATTR_NORMAL), normals);
  EXPECT_EQ(stream(MESH_ATTR_TANGENT), tangents);
  EXPECT_EQ(stream(MESH_ATTR_BITANGENT), bitangents);
  float lowest = 10.0f;
  for (uint32_t v = 0; v < count; ++v) lowest = std::min(lowest, shown.attribute(MESH_ATTR_POSITION)[v * 3]);
  EXPECT_FLOAT_EQ(lowest, 0.5f);
}

// A deformer writes the mesh's own vertices every frame: the rest buffer that bakers and
// painters draw and the inputs of a displacement pass follow them, frame after frame.
TEST_F(MeshObjects, DeformedFramesReachTheRestBufferAndTheDisplacementInputs) {
  MeshSceneObject* object = addPlane("Skinned");
  ASSERT_TRUE(object->makeDynamic());
  ASSERT_TRUE(object->updateDynamicVertexBuffers(1.0f));
  MeshDeformStaging& staging = object->staging;
  // Word 1 of a record is the y of its position.
  const auto restY = [&](uint32_t p_vertex) {
    SmartReference<MeshBuffer> rest = staging.getMeshBuffer(object->mesh, object->drawRecord.meshBuffer);
    float y = -100.0f;
    const auto* words = rest ? static_cast<const uint32_t*>(rest->vertexBuffer().map(cpr::BUFFER_MAP_READ)) : nullptr;
    if (words) std::memcpy(&y, words + size_t(p_vertex) * rest->vertexStride() / 4 + 1, 4);
    if (rest) rest->vertexBuffer().unmap();
    return y;
  };
  EXPECT_FLOAT_EQ(restY(0), 0.0f);
  EXPECT_FLOAT_EQ(staging.boundsMax()[1], 0.0f);
  uint32_t work = 0;
  ASSERT_TRUE(staging.setShaderBuffers(object->mesh, *object->drawRecord.meshBuffer, nullptr, work));
  cpr::Render::setOutput(nullptr);
  ASSERT_TRUE(staging.positionsIN().valid());

  // The next frame lifts a corner, as a deformer writes it.
  object->mesh->attribute(MESH_ATTR_POSITION)[1] = 1.0f;
  ASSERT_TRUE(object->updateDynamicVertexBuffers(1.0f));
  EXPECT_FALSE(staging.positionsIN().valid()) << "a displacement pass makes its inputs again from this frame";
  EXPECT_FALSE(staging.tangentsNormalsIN().valid());
  EXPECT_FLOAT_EQ(restY(0), 1.0f) << "the rest buffer holds this frame's vertices";
  EXPECT_FLOAT_EQ(staging.boundsMax()[1], 1.0f);
  ASSERT_TRUE(staging.setShaderBuffers(object->mesh, *object->drawRecord.meshBuffer, nullptr, work));
  cpr::Render::setOutput(nullptr);
  EXPECT_TRUE(staging.positionsIN().valid());
}

// Deformers loop a mesh's clip exactly when the external model it belongs to loops playback.
TEST_F(MeshObjects, DeformersLoopWithTheirModelsPlayback) {
  SmartReference<MeshSceneObject> loose(new MeshSceneObject(scene.get()));
  scene->addObject(SmartReference<SceneObject>(loose.get()));
  EXPECT_FALSE(deformTargetOf(loose.get()).looping) << "no model, no loop";
  SmartReference<ExternalSceneObject> model(new ExternalSceneObject(scene.get()));
  scene->addObject(SmartReference<SceneObject>(model.get()));
  SmartReference<SceneObject> group = scene->createObject(fourCC("GRPO"));
  model->addChild(group, false);
  SmartReference<MeshSceneObject> inside(new MeshSceneObject(scene.get()));
  group->addChild(SmartReference<SceneObject>(inside.get()), false);
  for (bool loop : {true, false}) {
    model->getAnimationSet().loop = loop;
    EXPECT_EQ(deformTargetOf(inside.get()).looping, loop);
  }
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

// Material vertex modifiers reach the mesh's own sub-meshes that lie in the subtree asked for.
// A mesh with no geometry and GPU deformation allowed logs one warning per sub-mesh it tries,
// which shows which were tried; thousands of displaced meshes are then refreshed in one pass.
//
//   root ─┬─ Bare (no mesh) ─┬─ Part 0   displaced
//         │                  └─ Part 1   displaced
//         └─ Other (group)
TEST_F(MeshObjects, MaterialModifiersReachOnlyTheMeshsOwnSubMeshes) {
  SmartReference<MaterialResource> displaced = makeReference<MaterialResource>();
  ASSERT_TRUE(displaced->fromString("@Sub SRDisplacement = SRDisplacementHeight\n@End\n@Sub SRMerge = SRMerge\n@End\n"));
  ASSERT_TRUE(hasVertexModifiers(displaced.get()));
  auto addMesh = [&](SceneObject& p_parent, const std::string& p_name, uint32_t p_parts) {
    SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
    object->name = p_name;
    p_parent.addChild(object, false);
    for (uint32_t i = 0; i < p_parts; ++i) {
      SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
      sub->name = "Part " + std::to_string(i);
      object->addChild(sub, false);
      sub->setup(displaced, 0, 3, 0, 0);
    }
    return object.get();
  };
  MeshSceneObject* bare = addMesh(*scene->root, "Bare", 2);
  SmartReference<SceneObject> other = scene->createObject(fourCC("GRPO"));
  scene->addObject(other);
  const struct {
    SceneObject* start;
    uint32_t tried;
  } cases[] = {{nullptr, 2}, {bare, 2}, {bare->getChild(1).get(), 1}, {other.get(), 0}, {scene->root.get(), 2}};
  for (const auto& c : cases) {
    const uint32_t before = logEntryCount();
    updateSubMeshMaterialModifiers(scene.get(), bare, c.start);
    EXPECT_EQ(logEntryCount() - before, c.tried) << (c.start ? c.start->name : std::string("(scene)"));
  }
  // Out of the tree, the mesh's sub-meshes are nobody's to update.
  SmartReference<SceneObject> keep(bare);
  scene->root->removeChild(bare);
  const uint32_t before = logEntryCount();
  updateSubMeshMaterialModifiers(scene.get(), bare, nullptr);
  EXPECT_EQ(logEntryCount(), before);

  // 20000 displaced parts (as a CAD import with a displaced material gives), deformation off so
  // that only the search is timed: one quick pass, where each part looked through the whole
  // scene (nine seconds, growing with the square of the count).
  SmartReference<SceneObject> model = scene->createObject(fourCC("GRPO"));
  scene->addObject(model);
  for (uint32_t i = 0; i < 20000; ++i) addMesh(*model, "Piece " + std::to_string(i), 1)->staging.mEnabled = false;
  const auto start = std::chrono::steady_clock::now();
  scene->refreshMaterialModifiersBelow(nullptr);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 1.0) << "refreshing 20000 displaced parts";
  discardEvents();
}

}  // namespace
