// The texture-project object in a scene of mesh objects: the linked meshes found through the
// linked materials with their box, hash and update requests on scene and mesh changes, the
// channel maps handed across an undo step through the stasis locker, the paint-selection
// tools, the world-unit scale passed to the layer tree, and the material changes the object
// follows (renames, deletions, relinks, assignments to meshes, links made by other projects).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/animationdeformerblendshapes.h"
#include "anim/animationset.h"
#include "anim/importedanimation.h"
#include "anim/importedanimationset.h"
#include "anim/sceneobjectanimator.h"
#include "core/eventqueue.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "core/stasislocker.h"
#include "gpufixture.h"
#include "layers/compositor.h"
#include "layers/effect.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/paintersceneobject.h"
#include "material/materialcreate.h"
#include "material/materialevents.h"
#include "material/materialresource.h"
#include "material/materialsubroutine.h"
#include "material/matfieldtexture.h"
#include "mesh/meshmeasure.h"
#include "resource/resource.h"
#include "resource/textureresource.h"
#include "scene/meshdrawrecord.h"
#include "scene/externalsceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneevents.h"
#include "scene/sceneposing.h"
#include "scene/submeshsceneobject.h"
#include "scene/vptool.h"

using namespace orvo;

namespace {

// An effect whose projection follows the mesh geometry; it remembers the world-unit scales.
class GeometryEffect : public Effect {
 public:
  uint32_t typeTag() const override { return effectTag("TGEO"); }
  std::string displayName() const override { return "Geometry"; }
  bool deserialize(Serializer&) override { return true; }
  bool serialize(Serializer&) const override { return true; }
  bool usesPositionalData() const override { return true; }
  void scaleUnits(float p_factor) override { scales.push_back(p_factor); }
  std::vector<float> scales;
};

// An effect offering tools of its own, one of them twice.
class BrushEffect : public Effect {
 public:
  uint32_t typeTag() const override { return effectTag("TBRU"); }
  std::string displayName() const override { return "Brush"; }
  bool deserialize(Serializer&) override { return true; }
  bool serialize(Serializer&) const override { return true; }
  void collectTools(std::vector<EffectToolRequest>& r_tools) override {
    for (const char* code : {"LPNT", "LPER", "LPNT"}) r_tools.push_back({effectTag(code), 0, nullptr, nullptr, owner});
  }
};

class CodedTool : public VPTool {
 public:
  explicit CodedTool(uint32_t p_code) : code(p_code) {}
  uint32_t getTypeCode() const override { return code; }
  const char* getName() const override { return "tool"; }
  uint32_t code;
};

class PainterObjectScene : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    discardEvents();
    scene = SmartReference<Scene>(new Scene(true));
    linked = createMaterial("Painted", nullptr, false);
    other = createMaterial("Plain", nullptr, false);
    object = SmartReference<PainterSceneObject>(new PainterSceneObject(scene.get(), true));
    object->name = "Texture Project 1";
    object->uid = scene->newUid();
    scene->addObject(SmartReference<SceneObject>(object.get()));
    project()->materialNames.push_back("Painted");
  }
  void TearDown() override {
    setCurrentProject(nullptr);
    if (object && project()) project()->cancelUpdates();
    object = nullptr;
    scene = nullptr;
    linked = other = nullptr;
    // Field changes queue material events (a project going away empties its materials' fields);
    // they hold their materials, which must go before the device.
    discardEvents();
    releaseAllResources();
    GpuTest::TearDown();
  }
  LayerProject* project() const { return object->project(); }

  // A 2 x 2 plane mesh object at p_x with one sub-mesh drawn with the material.
  SubMeshSceneObject* addPlane(const char* p_name, float p_x, const SmartReference<MaterialResource>& p_material) {
    SmartReference<MeshSceneObject> mesh(new MeshSceneObject(scene.get()));
    mesh->name = p_name;
    mesh->uid = scene->newUid();
    scene->addObject(mesh);
    EXPECT_TRUE(mesh->setMesh(createPlaneMesh(2.0f), 0));
    matrix m = matrix::identity();
    m.m[12] = p_x;
    mesh->setLocalTransform(m);
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
    sub->uid = scene->newUid();
    sub->name = std::string(p_name) + " Part";
    mesh->addChild(sub, false);
    sub->setup(p_material, 0, mesh->mesh->numIndices(), 0, mesh->mesh->numWireframeIndices());
    return sub.get();
  }
  void sceneChanged(bool p_loaded) {
    EventSceneChange event(p_loaded);
    object->handleEvent(event);
  }
  LayerProject::UpdateRequest takeRequest() {
    LayerProject::UpdateRequest request = project()->pendingUpdate;
    project()->cancelUpdates();
    return request;
  }

  SmartReference<Scene> scene;
  SmartReference<MaterialResource> linked, other;
  SmartReference<PainterSceneObject> object;
};

TEST_F(PainterObjectScene, LinkedMeshesBoundsAndHashFollowTheScene) {
  SubMeshSceneObject* painted = addPlane("Left", -3.0f, linked);
  SubMeshSceneObject* plain = addPlane("Right", 3.0f, other);
  project()->cancelUpdates();

  sceneChanged(true);
  ASSERT_EQ(project()->linkedMeshes.meshes.size(), 1u);
  EXPECT_EQ(project()->linkedMeshIndex(painted), 0);
  EXPECT_EQ(project()->linkedMeshIndex(plain), -1);
  LayerProject::UpdateRequest request = takeRequest();
  EXPECT_EQ(request.flags, 0x10u);
  EXPECT_EQ(request.reason, "Linked Meshes LUT hash changed");

  // The box of the painted plane only, and only while the project is the current one.
  Bounds box;
  EXPECT_FALSE(object->getBounds(box));
  setCurrentProject(project());
  ASSERT_TRUE(object->getBounds(box));
  Bounds expected;
  ASSERT_TRUE(painted->getBounds(expected));
  EXPECT_FLOAT_EQ(box.minimum.x, expected.minimum.x);
  EXPECT_FLOAT_EQ(box.maximum.x, expected.maximum.x);
  EXPECT_LT(box.maximum.x, 0.0f);
  const float* center = project()->linkedMeshes.center;
  EXPECT_FLOAT_EQ(center[0], 0.5f * (expected.minimum.x + expected.maximum.x));
  EXPECT_FLOAT_EQ(project()->linkedMeshes.extent[0], 2.0f);

  // Nothing changed: no request. Moving the painted mesh, or linking the other material,
  // changes the hash.
  const uint64_t hash = project()->linkedMeshes.lutHash;
  sceneChanged(false);
  EXPECT_FALSE(takeRequest().queued);
  matrix m = matrix::identity();
  m.m[12] = -5.0f;
  painted->getParent()->setLocalTransform(m);
  sceneChanged(false);
  EXPECT_NE(project()->linkedMeshes.lutHash, hash);
  EXPECT_EQ(takeRequest().flags, 0x10u);
  // New geometry of the same box and index range (the plane turned over, as a script's
  // o.mesh = ... gives it): the 3D fields and G-buffers drawn from the old one are stale.
  const uint64_t moved = project()->linkedMeshes.lutHash;
  MeshSceneObject* paintedMesh = painted->getParentMesh();
  SmartReference<Mesh> turned = createPlaneMesh(2.0f);
  float* positions = turned->attribute(MESH_ATTR_POSITION);
  ASSERT_NE(positions, nullptr);
  for (uint32_t v = 0; v < turned->numVertices(); ++v) positions[v * turned->components(MESH_ATTR_POSITION)] *= -1.0f;
  paintedMesh->replaceMesh(turned, paintedMesh->drawRecord.tangentSpace);
  sceneChanged(false);
  EXPECT_FLOAT_EQ(project()->linkedMeshes.extent[0], 2.0f);
  EXPECT_NE(project()->linkedMeshes.lutHash, moved) << "replaced geometry changes the hash";
  EXPECT_EQ(takeRequest().flags, 0x10u);
  project()->materialNames.push_back("Plain");
  sceneChanged(false);
  EXPECT_EQ(project()->linkedMeshes.meshes.size(), 2u);
  EXPECT_EQ(takeRequest().flags, 0x10u);

  // The last linked mesh deleted: an empty list, no box, and the change announced.
  project()->materialNames.clear();
  sceneChanged(false);
  EXPECT_TRUE(project()->linkedMeshes.meshes.empty());
  EXPECT_FALSE(object->getBounds(box));
  EXPECT_EQ(takeRequest().flags, 0x10u);
}

// A mesh moved by its model's deformer has another shape at every time and in every clip: the
// G-buffers and 3D fields of one frame are stale at the next, whether a scene change or the
// mesh's own change report brings the news. A mesh without a deformer posed at another time
// keeps its hash (nothing to rebuild).
TEST_F(PainterObjectScene, DeformedLinkedMeshHashFollowsTheAnimationTimeAndClip) {
  SmartReference<ExternalSceneObject> model(new ExternalSceneObject(scene.get()));
  model->name = "Model";
  scene->addObject(SmartReference<SceneObject>(model.get()));
  ImportedAnimationSet& imported = model->getAnimationSet().importedSet;
  ASSERT_TRUE(imported.addAnimations(2));
  for (uint32_t c = 0; c < 2; ++c) {
    ASSERT_TRUE(imported.getAnimation(c)->allocateObjectAnimations(2));
    imported.getAnimation(c)->setTiming(0.0f, 4.0f, 30.0f);
  }
  auto* shapes = new AnimationDeformerBlendShapes();
  shapes->objectIndex = 1;
  imported.addAnimationDeformer(shapes);
  SmartReference<MeshSceneObject> mesh(new MeshSceneObject(scene.get()));
  mesh->uid = scene->newUid();
  model->addChild(SmartReference<SceneObject>(mesh.get()), false);
  mesh->getAnimator()->setModelAnimationPart(1);
  ASSERT_TRUE(mesh->setMesh(createPlaneMesh(2.0f), 0));
  ASSERT_TRUE(mesh->makeDynamic());
  shapes->vertexCount = mesh->mesh->numVertices();
  SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
  sub->uid = scene->newUid();
  mesh->addChild(sub, false);
  sub->setup(linked, 0, mesh->mesh->numIndices(), 0, mesh->mesh->numWireframeIndices());
  SubMeshSceneObject* still = addPlane("Still", 3.0f, linked);
  ASSERT_NE(getAnimationDeformer(*mesh, DEFORMER_NONE), nullptr);

  applyAtTime(*mesh, 1.0f, true);
  sceneChanged(false);
  ASSERT_EQ(project()->linkedMeshes.meshes.size(), 2u);
  project()->cancelUpdates();
  const uint64_t atOne = project()->linkedMeshes.lutHash;
  applyAtTime(*still->getParent(), 2.0f, true);
  sceneChanged(false);
  EXPECT_EQ(project()->linkedMeshes.lutHash, atOne) << "an undeformed mesh at another time is the same";
  EXPECT_FALSE(takeRequest().queued);

  applyAtTime(*mesh, 2.0f, true);
  sceneChanged(false);
  const uint64_t atTwo = project()->linkedMeshes.lutHash;
  EXPECT_NE(atTwo, atOne) << "the deformed mesh at another time";
  EXPECT_EQ(takeRequest().flags, 0x10u);

  model->getAnimationSet().setCurrentAnimation(1);
  applyAtTime(*mesh, 2.0f, true);
  sceneChanged(false);
  EXPECT_NE(project()->linkedMeshes.lutHash, atTwo) << "another clip at the same time";
  EXPECT_EQ(takeRequest().flags, 0x10u);

  // Posed at another frame, the mesh reports its moved vertices: the effects' hash follows at
  // once, and the recomposite that the change asks for makes the G-buffers again.
  SmartReference<Layer> layer(new Layer());
  layer->setContentEffect(SmartReference<Effect>(new GeometryEffect()));
  project()->root->insertChild(layer, nullptr);
  project()->cancelUpdates();
  const uint64_t shown = project()->linkedMeshesHash;
  applyAtTime(*mesh, 3.0f, true);
  project()->cancelUpdates();
  EventMeshChange moved(int64_t(sub->uid), false);
  object->handleEvent(moved);
  EXPECT_NE(project()->linkedMeshesHash, shown);
  EXPECT_EQ(takeRequest().flags, 0x4u);
  project()->updateLinkedMeshes();
  EXPECT_EQ(project()->linkedMeshes.lutHash, project()->linkedMeshesHash);
  EXPECT_EQ(takeRequest().flags, 0x10u) << "the G-buffers of the new frame";
  project()->root->removeChild(layer.get());
}

TEST_F(PainterObjectScene, MeshChangesReRenderOnlyGeometryDependentProjects) {
  SubMeshSceneObject* painted = addPlane("Left", 0.0f, linked);
  SubMeshSceneObject* plain = addPlane("Right", 3.0f, other);
  sceneChanged(false);
  project()->cancelUpdates();

  struct Case {
    bool geometryEffect;
    SceneObject* changed;
    bool rebuilt;
    uint32_t flags;
    const char* reason;
  };
  const Case cases[] = {
      {false, painted, true, 0, ""},
      {true, painted, false, 0x4, "Linked mesh changed"},
      {true, painted, true, 0x4, "Linked mesh changed"},
      {true, plain, false, 0, ""},
      {true, plain->getParent(), false, 0, ""},
  };
  for (const Case& c : cases) {
    SmartReference<Layer> layer(new Layer());
    if (c.geometryEffect) layer->setContentEffect(SmartReference<Effect>(new GeometryEffect()));
    project()->root->insertChild(layer, nullptr);
    project()->cancelUpdates();
    EventMeshChange event(int64_t(c.changed->uid), c.rebuilt);
    object->handleEvent(event);
    const LayerProject::UpdateRequest request = takeRequest();
    EXPECT_EQ(request.flags, c.flags) << c.changed->name << " rebuilt " << c.rebuilt;
    EXPECT_EQ(request.reason, c.reason);
    project()->root->removeChild(layer.get());
  }
}

TEST_F(PainterObjectScene, UndoStepHandsTheChannelMapsOver) {
  addPlane("Left", 0.0f, linked);
  sceneChanged(false);
  LayerProject& before = *project();
  before.viewportCompositor()->channelHashes[2] = 0x1234;
  before.lastActiveThumbnailHash = 0x5678;
  SmartReference<BufferPool::Buffer> albedo = before.channelBuffers[2];
  ASSERT_TRUE(albedo);

  auto written = [&]() {
    MemoryWriteStream out(4096, 65536);
    Serializer serializer(&out, STREAM_UNDO_SNAPSHOT);
    EXPECT_TRUE(object->write(serializer));
    return std::vector<char>(out.data(), out.data() + out.size());
  };
  auto readBack = [&](const std::vector<char>& p_bytes) {
    SmartReference<PainterSceneObject> copy(new PainterSceneObject(scene.get(), false));
    MemoryReadStream in(p_bytes.data(), int64_t(p_bytes.size()));
    Serializer serializer(&in, STREAM_UNDO_SNAPSHOT);
    copy->read(serializer);
    return copy;
  };

  // Gathered before the step and read back as the step does: the maps and hashes are taken
  // over and nothing is composited again.
  const std::vector<char> bytes = written();
  StasisLocker::open();
  EventStasisGather gather;
  object->handleEvent(gather);
  SmartReference<PainterSceneObject> reverted = readBack(bytes);
  StasisLocker::close();
  ASSERT_TRUE(reverted->project());
  EXPECT_EQ(reverted->project()->channelBuffers[2].get(), albedo.get());
  EXPECT_EQ(reverted->project()->viewportCompositor()->channelHashes[2], 0x1234u);
  EXPECT_EQ(reverted->project()->lastActiveThumbnailHash, 0x5678u);
  EXPECT_EQ(reverted->project()->linkedMeshes.meshes.size(), 1u);
  EXPECT_FALSE(reverted->project()->pendingUpdate.queued);
  EXPECT_FALSE(reverted->project()->loading);
  // The next frame relinks and collects the linked meshes of the scene read back.
  ASSERT_EQ(queuedEventCount(), 1u);
  SmartReference<Event> next = takeEvent();
  reverted->handleEvent(*next);
  EXPECT_EQ(reverted->project()->pendingUpdate.flags, 0x407u);
  reverted->project()->cancelUpdates();

  // Without a locker, or with a channel enabled since the gather, the project is composited
  // in full.
  SmartReference<PainterSceneObject> loaded = readBack(bytes);
  EXPECT_NE(loaded->project()->channelBuffers[2].get(), albedo.get());
  EXPECT_EQ(loaded->project()->pendingUpdate.flags, 0x20u);
  loaded->project()->cancelUpdates();

  StasisLocker::open();
  object->handleEvent(gather);
  before.enableChannel(3);
  before.finalizeChannelList();
  SmartReference<PainterSceneObject> widened = readBack(written());
  StasisLocker::close();
  EXPECT_EQ(widened->project()->pendingUpdate.flags, 0x20u);
  EXPECT_EQ(widened->project()->pendingUpdate.reason, "Project loaded");
  widened->project()->cancelUpdates();
  reverted->project()->cancelUpdates();
}

TEST_F(PainterObjectScene, ToolsOfTheSelectedLayerAndWorldUnitScale) {
  setPainterToolMaker([](uint32_t p_code) -> VPTool* { return new CodedTool(p_code); });
  auto offered = [&]() {
    std::vector<SmartReference<VPTool>> tools;
    tools.emplace_back(new CodedTool(fourCC("XFRM")));
    object->addViewportTools(tools);
    std::string codes;
    for (const SmartReference<VPTool>& tool : tools) codes += fourCCText(tool->getTypeCode()) + " ";
    return codes;
  };
  EXPECT_EQ(offered(), "");  // nothing selected: the offered tools are still replaced
  SmartReference<Layer> group(new Layer());
  project()->root->insertChild(group, nullptr);
  project()->selectLayer(group.get());
  EXPECT_EQ(offered(), "LPMS LPME LPPL LPPS LPFS LPUS LPCS WAND ");
  SmartReference<Layer> layer(new Layer());
  auto* effect = new GeometryEffect();
  layer->setContentEffect(SmartReference<Effect>(effect));
  project()->root->insertChild(layer, nullptr);
  project()->clearSelection();
  project()->selectLayer(layer.get());
  // A layer with an effect offers the effect's tools (the base effect's are the selection tools).
  EXPECT_EQ(offered(), "LPMS LPME LPPL LPPS LPFS LPUS LPCS WAND ");
  SmartReference<Layer> brushLayer(new Layer());
  brushLayer->setContentEffect(SmartReference<Effect>(new BrushEffect()));
  project()->root->insertChild(brushLayer, nullptr);
  project()->clearSelection();
  project()->selectLayer(brushLayer.get());
  EXPECT_EQ(offered(), "LPNT LPER ");
  project()->clearSelection();
  project()->selectLayer(layer.get());
  setPainterToolMaker(nullptr);

  object->applyScale(1.0f, false);
  EXPECT_TRUE(effect->scales.empty());
  object->applyScale(2.5f, true);
  ASSERT_EQ(effect->scales.size(), 1u);
  EXPECT_FLOAT_EQ(effect->scales[0], 2.5f);
  PainterSceneObject empty(scene.get(), false);
  empty.applyScale(2.0f, false);  // no project: nothing to scale, nothing breaks
}

// The texture in the Albedo Map field of the material (none when the field is missing).
const TextureResource* albedoField(MaterialResource& r_material) {
  SmartReference<MaterialSubroutine> albedo = r_material.getSubroutine(2);
  auto* field = albedo ? dynamic_cast<MatFieldTexture*>(albedo->findField("Albedo Map").get()) : nullptr;
  return field ? field->box().texture() : nullptr;
}

TEST_F(PainterObjectScene, MaterialChangesRelinkRenameAndPrune) {
  registerResource(linked.get(), "Painted");
  registerResource(other.get(), "Plain");
  project()->ensureGpuChannelBuffers();
  ASSERT_TRUE(project()->channelBuffers[2] && project()->channelBuffers[2]->texture);
  const TextureResource* albedoMap = project()->channelBuffers[2]->texture.get();
  project()->materialNames.clear();
  project()->cancelUpdates();
  ASSERT_TRUE(project()->linkMaterial(linked.get(), 0));
  ASSERT_EQ(albedoField(*linked), albedoMap);

  // Relinking puts the project's map back into a field the user emptied, only when asked.
  struct Relink {
    bool subroutinesChanged, relinkRequested, relinked;
  };
  for (const Relink& c : {Relink{false, false, false}, Relink{true, false, true}, Relink{false, true, true}}) {
    auto* field = dynamic_cast<MatFieldTexture*>(linked->getSubroutine(2)->findField("Albedo Map").get());
    field->setTexture(nullptr, false);
    EventMaterialChange change(linked.get());
    change.subroutineReplaced = c.subroutinesChanged;
    change.relinkRequested = c.relinkRequested;
    object->handleEvent(change);
    EXPECT_EQ(albedoField(*linked) == albedoMap, c.relinked) << c.subroutinesChanged << c.relinkRequested;
    EXPECT_EQ(project()->pendingUpdate.reason, "Resource auto reload");
    project()->cancelUpdates();
  }

  // A rename: the old name leaves the list and the new one takes its place. A rename of a
  // material the project does not use changes nothing.
  releaseResource(linked.get());
  registerResource(linked.get(), "Repainted");
  EventMaterialChange renamed(linked.get());
  renamed.nameChanged = true;
  renamed.oldName = "Painted";
  object->handleEvent(renamed);
  EXPECT_EQ(project()->materialNames, std::vector<std::string>{"Repainted"});
  releaseResource(other.get());
  registerResource(other.get(), "Plainer");
  EventMaterialChange unrelated(other.get());
  unrelated.nameChanged = true;
  unrelated.oldName = "Plain";
  object->handleEvent(unrelated);
  EXPECT_EQ(project()->materialNames, std::vector<std::string>{"Repainted"});

  // A deletion prunes the names that no longer resolve.
  project()->materialNames.push_back("Plainer");
  releaseResource(other.get());
  EventMaterialChange deleted(other.get());
  deleted.deleted = true;
  object->handleEvent(deleted);
  EXPECT_EQ(project()->materialNames, std::vector<std::string>{"Repainted"});
  project()->cancelUpdates();
}

TEST_F(PainterObjectScene, MaterialAssignedToMeshRefreshesTheLinkedMeshes) {
  SubMeshSceneObject* painted = addPlane("Left", 0.0f, linked);
  SubMeshSceneObject* plain = addPlane("Right", 3.0f, other);
  sceneChanged(false);
  project()->cancelUpdates();

  // The event comes after the assignment: the object sees the new linked mesh at once and asks
  // for the linked-mesh update (flag 1) only when the assigned sub-mesh is one of them.
  struct Case {
    SceneObject* assigned;
    const SmartReference<MaterialResource>* material;
    size_t linkedCount;
    uint32_t linkedFlag;
  };
  const Case cases[] = {
      {plain, &other, 1, 0},
      {painted, &linked, 1, 0x1},
      {plain, &linked, 2, 0x1},
      {plain->getParent(), &linked, 2, 0},  // a mesh object is not a sub-mesh
  };
  for (const Case& c : cases) {
    if (c.assigned->getTypeCode() == fourCC("SMHO")) static_cast<SubMeshSceneObject*>(c.assigned)->setMaterial(*c.material);
    EventMaterialChange change(c.material->get());
    change.assignedObject = c.assigned;
    object->handleEvent(change);
    EXPECT_EQ(project()->linkedMeshes.meshes.size(), c.linkedCount) << c.assigned->name;
    const LayerProject::UpdateRequest request = takeRequest();
    EXPECT_TRUE(request.queued);
    EXPECT_EQ(request.flags & 0x1u, c.linkedFlag) << c.assigned->name;
  }
}

TEST_F(PainterObjectScene, MaterialLinkedToAnotherProjectLeavesThisOne) {
  registerResource(linked.get(), "Painted");
  registerResource(other.get(), "Plain");
  SmartReference<PainterSceneObject> second(new PainterSceneObject(scene.get(), true));
  second->uid = scene->newUid();
  scene->addObject(SmartReference<SceneObject>(second.get()));
  project()->ensureGpuChannelBuffers();
  project()->materialNames.clear();
  project()->linkMaterial(linked.get(), 0);
  project()->linkMaterial(other.get(), 0);
  discardEvents();

  // Linking through the object announces the link; every project object sees the events.
  auto deliver = [&]() {
    size_t count = 0;
    while (SmartReference<Event> event = takeEvent()) {
      const auto* change = dynamic_cast<const EventMaterialChange*>(event.get());
      if (change && (change->linkedProject || change->unlinkedProject)) ++count;
      object->handleEvent(*event);
      second->handleEvent(*event);
    }
    return count;
  };
  second->linkMaterial(linked.get(), 0);
  EXPECT_EQ(deliver(), 1u);
  EXPECT_EQ(project()->materialNames, std::vector<std::string>{"Plain"});
  EXPECT_EQ(second->project()->materialNames, std::vector<std::string>{"Painted"});
  EXPECT_EQ(second->project()->pendingUpdate.flags & 0x21u, 0x21u);
  second->project()->cancelUpdates();
  project()->cancelUpdates();

  // Linking a listed material again announces nothing.
  second->linkMaterial(linked.get(), 0);
  EXPECT_EQ(deliver(), 0u);

  // Unlinking with notice empties the fields that held this project's maps and announces it;
  // the other project keeps its own material.
  ASSERT_EQ(albedoField(*other), project()->channelBuffers[2]->texture.get());
  EXPECT_TRUE(project()->unlinkMaterial(other.get(), true));
  EXPECT_FALSE(project()->unlinkMaterial(other.get(), true));
  EXPECT_EQ(albedoField(*other), nullptr);
  EXPECT_TRUE(project()->materialNames.empty());
  EXPECT_EQ(deliver(), 1u);
  EXPECT_EQ(second->project()->materialNames, std::vector<std::string>{"Painted"});
  EXPECT_TRUE(project()->pendingUpdate.queued);
  second->project()->cancelUpdates();
  project()->cancelUpdates();
}

}  // namespace
