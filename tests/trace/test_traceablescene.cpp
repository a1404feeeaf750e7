// Scenes owning their traceable scene: made only while a trace backend is installed, updated by
// the scene's per-frame check, emptied when the scene is cleared, and never left holding an
// object that was destroyed. A recording backend stands in for the GPU one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gpufixture.h"
#include "mesh/meshmeasure.h"
#include "resource/resource.h"
#include "scene/meshsceneobject.h"
#include "scene/rendersceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "trace/traceablescene.h"
#include "material/materialresource.h"

namespace {

using namespace orvo;

// Answers every call as a working backend would and records its name.
class RecordingBackend : public TraceBackend {
 public:
  void clear() override {
    calls.push_back("clear");
    next = 1;
  }
  uint32_t addMesh(TraceableMesh&, const std::vector<TraceSubMeshRange>& p_ranges, uint32_t) override {
    calls.push_back("addMesh");
    // As the real backends: a structure needs a triangle.
    if (std::none_of(p_ranges.begin(), p_ranges.end(), [](const TraceSubMeshRange& p_range) { return p_range.indexCount >= 3; }))
      return 0;
    return next++;
  }
  void removeMesh(uint32_t) override { calls.push_back("removeMesh"); }
  bool buildScene(const std::vector<uint32_t>& p_handles, const std::vector<matrix>& p_transforms,
                  const TraceSceneBuildOptions& p_options) override {
    calls.push_back("buildScene " + std::to_string(p_handles.size()));
    transforms = p_transforms;
    options = p_options;
    return buildOk && !(p_handles.empty() && refuseEmptyScene);
  }
  bool setTransparency(cpr::Texture* p_atlas, const std::vector<TraceTransparencyDesc>& p_descs) override {
    calls.push_back("setTransparency " + std::to_string(p_descs.size()) + (p_atlas ? " atlas" : ""));
    descs = p_descs;
    return true;
  }
  bool updateInstanceData() override {
    calls.push_back("updateInstanceData");
    return true;
  }
  bool setScatterMask(const std::vector<uint8_t>&) override { return true; }
  bool compileCameraPrograms(const TraceProgramOptions&) override { return true; }

  std::vector<std::string> calls;
  uint32_t next = 1;
  bool buildOk = true;
  bool refuseEmptyScene = false;  // as the hardware backend does
  std::vector<matrix> transforms;
  TraceSceneBuildOptions options;
  std::vector<TraceTransparencyDesc> descs;
};

class SceneTraceables : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    installTraceableScenes(nullptr);
    releaseAllResources();
    GpuTest::TearDown();
  }

  // A plane mesh object with one sub-mesh under the root, with p_material when given.
  static SmartReference<MeshSceneObject> addPlane(Scene& r_scene, SmartReference<MaterialResource> p_material = nullptr) {
    SmartReference<MeshSceneObject> object(new MeshSceneObject(&r_scene));
    object->name = "Plane";
    r_scene.addObject(object);
    EXPECT_TRUE(object->setMesh(createPlaneMesh(2.0f), 0));
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(&r_scene));
    sub->uid = r_scene.newUid();
    object->addChild(sub, false);
    sub->setup(nullptr, 0, 6, 0, object->mesh->numWireframeIndices());
    if (p_material) sub->setMaterial(p_material);
    return object;
  }

  SmartReference<RecordingBackend> backend{new RecordingBackend()};
};

TEST_F(SceneTraceables, MadeOnlyWhileABackendIsInstalled) {
  SmartReference<Scene> before(new Scene(false));
  EXPECT_EQ(before->getTraceableScene(), nullptr);
  EXPECT_EQ(traceableSceneOf(*before), nullptr);

  installTraceableScenes(backend);
  SmartReference<Scene> scene(new Scene(false));
  ASSERT_NE(scene->getTraceableScene(), nullptr);
  EXPECT_EQ(traceableSceneOf(*scene), scene->getTraceableScene());
  EXPECT_TRUE(backend->calls.empty());  // making it calls nothing

  installTraceableScenes(nullptr);
  SmartReference<Scene> after(new Scene(false));
  EXPECT_EQ(after->getTraceableScene(), nullptr);

  // A scene that never traced anything leaves the shared backend alone when it goes.
  scene = nullptr;
  EXPECT_TRUE(backend->calls.empty());
}

TEST_F(SceneTraceables, PerFrameCheckFollowsTheSceneAndForgetsDestroyedObjects) {
  installTraceableScenes(backend);
  SmartReference<Scene> scene(new Scene(false));
  auto* traceable = static_cast<TraceableScene*>(traceableSceneOf(*scene));
  ASSERT_NE(traceable, nullptr);

  // Not asked for and nothing pending: no call.
  scene->updateTraceableScene();
  EXPECT_TRUE(backend->calls.empty());

  // A pending update runs once; the empty scene holds only the empty mesh.
  scene->markTraceDirty();
  scene->updateTraceableScene();
  EXPECT_EQ(backend->calls, (std::vector<std::string>{"addMesh", "buildScene 1", "updateInstanceData"}));
  EXPECT_TRUE(traceable->hasMeshKeyZero());
  backend->calls.clear();
  scene->updateTraceableScene();
  EXPECT_TRUE(backend->calls.empty());

  // With ray tracing on it runs every frame: the plane replaces the empty mesh.
  scene->render->options.rayTracing = true;
  SmartReference<MeshSceneObject> plane = addPlane(*scene);
  scene->updateTraceableScene();
  EXPECT_EQ(traceable->instances().size(), 1u);
  EXPECT_FALSE(traceable->hasMeshKeyZero());
  ASSERT_EQ(traceable->visibleInstanceCount(), 1u);
  EXPECT_EQ(traceable->visibleInstance(0).traceable, static_cast<TraceableMesh*>(plane.get()));

  // Destroying the object drops its record at once, before any further update.
  backend->calls.clear();
  scene->getRoot()->removeChild(plane.get());
  plane = nullptr;
  EXPECT_EQ(backend->calls, (std::vector<std::string>{"removeMesh"}));
  EXPECT_TRUE(traceable->instances().empty());
  EXPECT_EQ(traceable->visibleInstanceCount(), 0u);

  // Clearing the scene empties the traceable scene and the backend.
  scene->updateTraceableScene();
  backend->calls.clear();
  scene->clear();
  EXPECT_EQ(backend->calls, (std::vector<std::string>{"clear"}));
  EXPECT_TRUE(traceable->instances().empty());
}

// While the timeline plays a ray-traced view, only denoising off or real-time GPU denoising
// from the first sample without fading lets the per-frame update run; otherwise it stays pending.
TEST_F(SceneTraceables, PlaybackUpdatesOnlyWithDenoisingThatKeepsUp) {
  installTraceableScenes(backend);
  SmartReference<Scene> scene(new Scene(false));
  ASSERT_NE(traceableSceneOf(*scene), nullptr);
  struct Case {
    int32_t mode;
    bool realTime, fade;
    int32_t startAt;
    bool runs;
  };
  const Case cases[] = {{0, false, true, 5, true},  {2, true, false, 1, true}, {2, true, false, 2, false},
                        {2, true, true, 1, false},  {2, false, false, 1, false}, {1, true, false, 1, false}};
  scene->render->options.rayTracing = true;
  scene->timeline.playing = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " start " << c.startAt << " fade " << c.fade);
    scene->render->options.denoise = {c.mode, 2, 0.7f, c.realTime, c.fade, c.startAt};
    scene->markTraceDirty();
    scene->updateTraceableScene();
    EXPECT_EQ(!scene->traceDirty, c.runs);  // an update that ran clears the pending flag
  }
  scene->timeline.playing = false;
}

TEST_F(SceneTraceables, AChangedSubMeshRebuildsItsParentAtTheNextUpdate) {
  installTraceableScenes(backend);
  SmartReference<Scene> scene(new Scene(false));
  scene->render->options.rayTracing = true;
  SmartReference<MeshSceneObject> plane = addPlane(*scene);
  scene->updateTraceableScene();
  auto* traceable = static_cast<TraceableScene*>(traceableSceneOf(*scene));
  ASSERT_EQ(traceable->instances().size(), 1u);
  backend->calls.clear();

  // An event naming anything but a sub-mesh object (here the mesh object itself, and a uid no
  // object has) changes nothing.
  for (const uint64_t uid : {plane->uid, uint64_t(999999)}) {
    EventMeshChange other(int64_t(uid), true);
    scene->handleEvent(other);
  }
  EXPECT_TRUE(backend->calls.empty());

  EventMeshChange change(int64_t(plane->getChildren()[0]->uid), false);
  scene->handleEvent(change);
  EXPECT_EQ(backend->calls, (std::vector<std::string>{"removeMesh"}));
  EXPECT_TRUE(traceable->instances().empty());
  backend->calls.clear();
  scene->updateTraceableScene();
  EXPECT_EQ(backend->calls, (std::vector<std::string>{"addMesh", "buildScene 1", "updateInstanceData"}));
}

TEST_F(SceneTraceables, AFailedUpdateSwitchesRayTracingOffAndInvalidates) {
  installTraceableScenes(backend);
  SmartReference<Scene> scene(new Scene(false));
  scene->render->options.rayTracing = true;
  scene->markTraceDirty();
  backend->buildOk = false;
  scene->updateTraceableScene();
  EXPECT_FALSE(scene->render->options.rayTracing);
  EXPECT_FALSE(scene->traceDirty);
  EXPECT_EQ(backend->calls.back(), "clear");
  EXPECT_TRUE(traceableSceneOf(*scene)->meshCount() == 0);

  // The next pending update starts over and succeeds.
  backend->buildOk = true;
  backend->calls.clear();
  scene->markTraceDirty();
  scene->updateTraceableScene();
  EXPECT_EQ(backend->calls, (std::vector<std::string>{"addMesh", "buildScene 1", "updateInstanceData"}));
}

// A mesh object whose sub-meshes are all hidden has nothing to trace: it is left out as an object
// without mesh data is, and the scene stays traceable (the update failed and switched ray tracing
// off). Shown again, it is added.
TEST_F(SceneTraceables, AMeshWithEverySubMeshHiddenIsLeftOut) {
  installTraceableScenes(backend);
  SmartReference<Scene> scene(new Scene(false));
  scene->render->options.rayTracing = true;
  SmartReference<MeshSceneObject> shown = addPlane(*scene);
  SmartReference<MeshSceneObject> plane = addPlane(*scene);
  plane->name = "Other";
  plane->getChildren()[0]->setHidden(true, true);
  scene->markTraceDirty();
  scene->updateTraceableScene();
  auto* traceable = static_cast<TraceableScene*>(traceableSceneOf(*scene));
  EXPECT_TRUE(scene->render->options.rayTracing);
  ASSERT_EQ(traceable->instances().size(), 1u);
  EXPECT_EQ(traceable->instances().begin()->second.traceable, static_cast<TraceableMesh*>(shown.get()));

  // With nothing else drawn the empty mesh stands in.
  shown->getChildren()[0]->setHidden(true, true);
  scene->markTraceDirty();
  scene->updateTraceableScene();
  EXPECT_TRUE(scene->render->options.rayTracing);
  EXPECT_TRUE(traceable->hasNoTracedMeshes());

  plane->getChildren()[0]->setHidden(false, true);
  backend->calls.clear();
  scene->markTraceDirty();
  scene->updateTraceableScene();
  EXPECT_TRUE(scene->render->options.rayTracing);
  EXPECT_EQ(std::count(backend->calls.begin(), backend->calls.end(), "addMesh"), 1);
  ASSERT_EQ(traceable->instances().size(), 1u);
  EXPECT_EQ(traceable->instances().begin()->second.traceable, static_cast<TraceableMesh*>(plane.get()));
}

TEST_F(SceneTraceables, BakeSceneHoldsTheGivenMeshesUntilTheNextUpdate) {
  installTraceableScenes(backend);
  SmartReference<Scene> scene(new Scene(false));
  auto* traceable = static_cast<TraceableScene*>(traceableSceneOf(*scene));
  SmartReference<MeshSceneObject> a = addPlane(*scene);
  SmartReference<MeshSceneObject> b = addPlane(*scene);
  b->name = "Other";
  matrix moved = matrix::identity();
  moved.m[12] = 5.0f;
  b->drawRecord.world = moved;
  a->setHidden(true, true);  // hidden objects are baked too
  ASSERT_TRUE(traceable->update(false));
  ASSERT_EQ(traceable->instances().size(), 2u);
  ASSERT_EQ(traceable->visibleInstanceCount(), 1u);

  struct Case {
    bool world;
    float x;
  } cases[] = {{true, 5.0f}, {false, 0.0f}};
  for (const Case& c : cases) {
    backend->calls.clear();
    ASSERT_TRUE(traceable->prepareBakeScene({a.get(), b.get()}, c.world));
    EXPECT_EQ(backend->calls,
              (std::vector<std::string>{"buildScene 2", "setTransparency 2", "updateInstanceData"}));
    EXPECT_EQ(traceable->visibleInstanceCount(), 2u);
    EXPECT_EQ(backend->options.noPerInstanceTraversables, 1);
    EXPECT_EQ(backend->options.cullBackFaces, 1);
    ASSERT_EQ(backend->transforms.size(), 2u);
    EXPECT_EQ(backend->transforms[0].m[12] + backend->transforms[1].m[12], c.x);
    for (const TraceTransparencyDesc& desc : backend->descs) {  // opaque: the default description
      EXPECT_EQ(desc.mode, 0);
      EXPECT_EQ(desc.wrapMode, 1);
      EXPECT_EQ(desc.scaleU, 1.0f);
    }
  }

  // The next update restores the full scene without rebuilding any mesh.
  backend->calls.clear();
  ASSERT_TRUE(traceable->update(false));
  EXPECT_EQ(traceable->visibleInstanceCount(), 1u);
  EXPECT_EQ(std::count(backend->calls.begin(), backend->calls.end(), "addMesh"), 0);
  EXPECT_EQ(backend->calls.front(), "buildScene 1");

  // No meshes: what the backend answers for an empty scene, and no descriptions.
  for (bool refuse : {false, true}) {
    backend->refuseEmptyScene = refuse;
    backend->calls.clear();
    EXPECT_EQ(traceable->prepareBakeScene({}, true), !refuse);
    EXPECT_EQ(std::count_if(backend->calls.begin(), backend->calls.end(),
                            [](const std::string& p_call) { return p_call.rfind("setTransparency", 0) == 0; }),
              0);
  }
}

SmartReference<MaterialResource> materialOf(const std::string& p_subroutines, const char* p_name) {
  SmartReference<MaterialResource> material = makeReference<MaterialResource>();
  EXPECT_TRUE(material->fromString((p_subroutines + "@Sub SRMerge = SRMerge\n@End\n").c_str())) << p_subroutines;
  registerResource(material.get(), p_name);
  return material;
}

TEST_F(SceneTraceables, MaterialsTellTransparencyScatteringAndFeatures) {
  struct Case {
    const char* text;
    int32_t mode;
    bool scatters;
    uint32_t features;
  } cases[] = {
      {"", 0, false, 0},
      {"@Sub SRTransparency = SRTransparencyAlphaTest\n@End\n", 1, false, 0},
      {"@Sub SRTransparency = SRTransparencyDither\n@End\n", 2, false, 1},
      {"@Sub SRTransparency = SRTransparencyShadowCatcher\n@End\n", 2, false, 1},
      {"@Sub SRTransparency = SRTransparencyShadowCatcher\nFadeout = 0\n@End\n", 0, false, 0},
      {"@Sub SRTransmission = SRTransmissionSubsurfaceDiffusion\n@End\n", 0, true, 3},
      {"@Sub SRTransmission = SRTransmissionSubsurfaceScatter\n@End\n", 0, true, 0},
      {"@Sub SRTransmission = SRTransmissionThinSurface\n@End\n", 0, false, 4},
  };
  for (const Case& c : cases) {
    SmartReference<MaterialResource> material = makeReference<MaterialResource>();
    ASSERT_TRUE(material->fromString((std::string(c.text) + "@Sub SRMerge = SRMerge\n@End\n").c_str())) << c.text;
    EXPECT_EQ(material->traceTransparencyMode(), c.mode) << c.text;
    EXPECT_EQ(material->scattersInVolume(), c.scatters) << c.text;
    EXPECT_EQ(material->traceFeatureFlags(), c.features) << c.text;
  }
}

TEST_F(SceneTraceables, TransparentMaterialsShareAtlasLayers) {
  installTraceableScenes(backend);
  SmartReference<Scene> scene(new Scene(false));
  auto* traceable = static_cast<TraceableScene*>(traceableSceneOf(*scene));
  SmartReference<MaterialResource> cutout = materialOf("@Sub SRTransparency = SRTransparencyAlphaTest\n@End\n", "cutout");
  SmartReference<MaterialResource> dither = materialOf("@Sub SRTransparency = SRTransparencyDither\n@End\n", "dither");
  SmartReference<MeshSceneObject> a = addPlane(*scene, cutout);
  SmartReference<MeshSceneObject> b = addPlane(*scene, cutout);
  b->name = "Second";
  SmartReference<MeshSceneObject> hidden = addPlane(*scene, dither);
  hidden->name = "Hidden";
  hidden->setHidden(true, true);
  ASSERT_TRUE(traceable->update(false));

  // One layer per material, the hidden object's too; descriptions only for visible geometries.
  EXPECT_EQ(traceable->atlasLayerCount(), 2u);
  EXPECT_NE(std::find(backend->calls.begin(), backend->calls.end(), "setTransparency 2 atlas"), backend->calls.end());
  ASSERT_EQ(backend->descs.size(), 2u);
  for (const TraceTransparencyDesc& desc : backend->descs) {
    EXPECT_EQ(desc.mode, 1);
    EXPECT_EQ(desc.atlasLayer, 0u);
  }
  EXPECT_EQ(traceable->compiledOptions().transparencyCutout, 1);
  EXPECT_EQ(traceable->compiledOptions().transparencyDither, 0);
  // The opaque bit is off and the dither-like feature bit rebuilds nothing for alpha tests.
  for (const auto& [id, record] : traceable->instances()) {
    EXPECT_FALSE(record.flags & TRACE_INSTANCE_OPAQUE);
    EXPECT_EQ(traceMeshFlags(record) & 0x20, record.traceable == static_cast<TraceableMesh*>(hidden.get()) ? 0x20u : 0u);
  }

  // A bake over the first object samples its material's layer with alpha testing.
  ASSERT_TRUE(traceable->prepareBakeScene({a.get(), hidden.get()}, true));
  ASSERT_EQ(backend->descs.size(), 2u);
  EXPECT_EQ(backend->descs[0].mode, 1);
  EXPECT_EQ(backend->descs[1].mode, 1);  // the dithered material is alpha tested in bakes
  EXPECT_EQ(backend->descs[0].atlasLayer + backend->descs[1].atlasLayer, 1u);
  releaseResourceByName("cutout");
  releaseResourceByName("dither");
}

}  // namespace
