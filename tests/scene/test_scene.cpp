// Scenes on the shared validated device (their skies are GPU resources): the default scene,
// registries, searches, sky hand-over, clip planes, event delivery and posing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "anim/animatedpropertyset.h"
#include "core/event.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "gpufixture.h"
#include "core/actionnames.h"
#include "core/eventqueue.h"
#include "resource/resource.h"
#include "scene/camerasceneobject.h"
#include "scene/meshdrawrecord.h"
#include "scene/rendersceneobject.h"
#include "scene/scene.h"
#include "scene/sceneoutline.h"
#include "scene/sceneposing.h"
#include "scene/skyboxsceneobject.h"
#include "scene/turntablesceneobject.h"

namespace {

using namespace orvo;

class Scenes : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    scene = nullptr;
    // Skies and their shaders go before the device does.
    releaseAllResources();
    GpuTest::TearDown();
  }

  SmartReference<Scene> scene{new Scene(true)};
};

// Records the order in which objects hear events.
class Listener : public GroupSceneObject {
 public:
  Listener(Scene* p_scene, std::vector<std::string>* r_heard, const char* p_name)
      : GroupSceneObject(p_scene), heard(r_heard) {
    name = p_name;
  }
  void handleEvent(Event&) override { heard->push_back(name); }
  std::vector<std::string>* heard;
};

TEST_F(Scenes, DefaultSceneClearAndReset) {
  ASSERT_TRUE(scene->root);
  const std::vector<std::string> names = {"Render", "Main Camera", "Sky"};
  ASSERT_EQ(scene->root->getChildCount(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(scene->root->getChild(i)->name, names[i]);
    EXPECT_TRUE(scene->root->getChild(i)->flags & SOF_BUILTIN);
  }
  EXPECT_EQ(scene->uidCounter, 4u);
  EXPECT_EQ(scene->currentSky, scene->defaultSky);
  EXPECT_EQ(scene->currentSkyResource.get(), scene->currentSky->getSky());

  scene->timeline.fps = 24.0f;
  scene->timeline.selectedEnd = 50;
  const uint64_t generation = scene->generation;
  scene->clear();
  EXPECT_FALSE(scene->root);
  EXPECT_EQ(scene->uidCounter, 0u);
  EXPECT_EQ(scene->generation, generation + 1);
  EXPECT_EQ(scene->timeline.fps, 24.0f);
  scene->resetToDefault();
  EXPECT_EQ(scene->timeline.fps, 30.0f);
  EXPECT_EQ(scene->timeline.frameCount, 300u);
  EXPECT_EQ(scene->timeline.selectedEnd, 299u);
  EXPECT_EQ(scene->uidCounter, 4u);
}

TEST_F(Scenes, RegistriesAddOnceAndCapLights) {
  std::vector<char> storage(70);
  auto light = [&](size_t p_i) { return reinterpret_cast<Light*>(&storage[p_i]); };
  for (size_t i = 0; i < 64; ++i) EXPECT_TRUE(scene->addLight(light(i)));
  EXPECT_FALSE(scene->addLight(light(64)));
  EXPECT_TRUE(scene->addLight(light(3)));  // already there: no second entry
  EXPECT_EQ(scene->lights.size(), 64u);
  EXPECT_TRUE(scene->removeLight(light(1)));
  EXPECT_FALSE(scene->removeLight(light(1)));
  EXPECT_EQ(scene->lights[1], light(2));  // the rest keep their order
  EXPECT_EQ(scene->lights.size(), 64u);   // the refused light took the freed place, at the end
  EXPECT_EQ(scene->lights.back(), light(64));

  // Refused lights wait in order; one removed while waiting is never registered.
  EXPECT_FALSE(scene->addLight(light(65)));
  EXPECT_FALSE(scene->addLight(light(66)));
  EXPECT_FALSE(scene->addLight(light(65)));
  EXPECT_FALSE(scene->removeLight(light(65)));
  EXPECT_TRUE(scene->removeLight(light(0)));
  EXPECT_EQ(scene->lights.back(), light(66));
  EXPECT_TRUE(scene->removeLight(light(2)));
  EXPECT_EQ(scene->lights.size(), 63u);
  EXPECT_TRUE(std::find(scene->lights.begin(), scene->lights.end(), light(65)) == scene->lights.end());
  // A cleared scene keeps no waiting light either: none can take a place in the next scene.
  EXPECT_TRUE(scene->addLight(light(67)));
  EXPECT_FALSE(scene->addLight(light(68)));
  scene->clear();
  EXPECT_TRUE(scene->lights.empty());
  EXPECT_TRUE(scene->waitingLights.empty());

  SubMeshDrawItem item;
  scene->addMeshDrawEntry(&item);
  scene->addMeshDrawEntry(&item);
  EXPECT_EQ(scene->subMeshDrawList.size(), 1u);
}

TEST_F(Scenes, UidZeroIsNeverFound) {
  SmartReference<SceneObject> zero(new GroupSceneObject(scene.get()));
  zero->uid = 0;
  scene->addObject(zero);
  EXPECT_EQ(scene->findObjectById(0), nullptr);
  EXPECT_EQ(scene->findObjectById(3), scene->mainCamera);
  EXPECT_TRUE(scene->containsObject(zero.get()));
  EXPECT_FALSE(scene->containsObject(scene->root.get(), zero.get()));
}

TEST_F(Scenes, SkiesHandOverWhenReplacedOrDeleted) {
  // A second root holding two visible skies: the later one becomes current.
  SmartReference<SceneObject> root = scene->root;
  SmartReference<SkyBoxSceneObject> second(new SkyBoxSceneObject(scene.get()));
  second->name = "Second";
  root->addChild(second, true);  // shows itself: the default sky is hidden
  EXPECT_TRUE(scene->defaultSky->flags & SOF_HIDDEN);
  scene->defaultSky->flags &= ~uint32_t(SOF_HIDDEN);
  scene->setRoot(root);
  EXPECT_EQ(scene->currentSky, second.get());
  EXPECT_EQ(scene->defaultSky->name, "Sky");

  // Deleting the active sky gives the scene its default sky back, shown.
  SkyBoxSceneObject* fallback = scene->defaultSky;
  fallback->setHidden(true, true);
  SceneOutline outline(*scene);
  outline.selectObject(second.get(), false, false);
  second = nullptr;
  outline.deleteSelection();
  EXPECT_EQ(scene->currentSky, fallback);
  EXPECT_FALSE(fallback->isEffectivelyHidden());
  EXPECT_EQ(scene->currentSkyResource.get(), fallback->getSky());
}

// A file may hold the main camera and the render settings without the built-in flag, so that
// they can be deleted: the scene's pointers then go to the next camera and to none.
TEST_F(Scenes, DeletedMainCameraAndRenderSettingsAreFoundAgain) {
  SmartReference<SceneObject> other(new CameraSceneObject(scene.get()));
  other->name = "Other";
  scene->addObject(other);
  // Held here, so that a pointer the scene kept would name a live object detached from it.
  SmartReference<SceneObject> camera(scene->mainCamera), render(scene->render);
  camera->flags &= ~uint32_t(SOF_BUILTIN);
  render->flags &= ~uint32_t(SOF_BUILTIN);
  scene->setRoot(scene->root);
  ASSERT_EQ(scene->mainCamera, camera.get()) << "the first camera when none is built in";
  SceneOutline outline(*scene);
  outline.selectObject(camera.get(), false, false);
  outline.selectObject(render.get(), true, false);
  outline.deleteSelection();
  discardEvents();
  EXPECT_EQ(scene->mainCamera, other.get());
  EXPECT_EQ(scene->render, nullptr);
  EXPECT_NE(scene->document, nullptr);
}

TEST_F(Scenes, ClipPlanesFollowTheContent) {
  CameraView view;
  view.nearPlane = 0.5f;
  view.farPlane = 50.0f;
  view.orthoHeight = 0.0f;
  scene->fitCameraClipPlanes(view);  // nothing registered: only the height floor
  EXPECT_EQ(view.nearPlane, 0.5f);
  EXPECT_EQ(view.farPlane, 50.0f);
  EXPECT_EQ(view.orthoHeight, 0.0001f);

  // The camera at z = 10 looking down -Z (its back axis is +Z).
  view.cameraMatrix[14] = 10.0f;
  MeshDrawRecord behindRecord, boxRecord;
  behindRecord.worldBounds = {{-1, -1, 11}, {1, 1, 13}};
  boxRecord.worldBounds = {{-1, -1, -2}, {1, 1, 2}};
  SubMeshDrawItem behind;
  behind.drawRecord = &behindRecord;
  scene->addMeshDrawEntry(&behind);
  scene->fitCameraClipPlanes(view);
  EXPECT_EQ(view.farPlane, 50.0f);

  SubMeshDrawItem box;
  box.drawRecord = &boxRecord;
  scene->removeMeshDrawEntry(&behind);
  scene->addMeshDrawEntry(&box);
  scene->fitCameraClipPlanes(view);
  // Far: the box's far side, 12 from the camera. Near: half (a little less) of the distance to
  // its near side, 8; the main camera at 9 in front lies beyond it.
  EXPECT_NEAR(view.farPlane, 12.0f, 1e-5f);
  EXPECT_NEAR(view.nearPlane, 8.0f * 0.999f * 0.5f, 1e-5f);

  // A floor far wider than the view holding the camera, and a small box 2 in front of it: the
  // near plane stays short of the box instead of at a hundredth of the floor's far side.
  MeshDrawRecord floorRecord, smallRecord;
  floorRecord.worldBounds = {{-500, -1, -500}, {500, -1, 500}};
  smallRecord.worldBounds = {{-0.1f, -0.1f, 7.9f}, {0.1f, 0.1f, 8.0f}};
  SubMeshDrawItem floor, small;
  floor.drawRecord = &floorRecord;
  small.drawRecord = &smallRecord;
  scene->addMeshDrawEntry(&floor);
  scene->addMeshDrawEntry(&small);
  scene->fitCameraClipPlanes(view);
  EXPECT_NEAR(view.farPlane, 510.0f, 1e-3f);
  EXPECT_NEAR(view.nearPlane, 2.0f * 0.999f * 0.5f, 1e-5f);
  scene->removeMeshDrawEntry(&small);
  scene->removeMeshDrawEntry(&floor);

  view.projection = PROJECTION_ORTHOGRAPHIC;
  scene->fitCameraClipPlanes(view);
  // r = max(half diagonal 2.449, main camera distance 1 + 0.5); d = |centre| + r.
  const float d = std::sqrt(4.0f + 4.0f + 16.0f) * 0.5f;
  EXPECT_EQ(view.nearPlane, 0.0f);
  EXPECT_NEAR(view.farPlane, 3.5f * d, 1e-4f);
  EXPECT_NEAR(view.cameraMatrix[14], d, 1e-4f);
  // The eye moves from the camera at 10 to d along the back axis (forward here, as the camera
  // stands outside the fitted distance), and fitting the fitted view again moves it no further.
  EXPECT_NEAR(view.eyePullBack, d - 10.0f, 1e-4f);
  scene->fitCameraClipPlanes(view);
  EXPECT_NEAR(view.eyePullBack, d - 10.0f, 1e-4f);
  scene->removeMeshDrawEntry(&box);
}

TEST_F(Scenes, EventsReachEveryObjectParentsFirst) {
  std::vector<std::string> heard;
  SmartReference<SceneObject> a(new Listener(scene.get(), &heard, "a"));
  SmartReference<SceneObject> b(new Listener(scene.get(), &heard, "b"));
  SmartReference<SceneObject> c(new Listener(scene.get(), &heard, "c"));
  scene->addObject(a);
  a->addChild(b, true);
  scene->addObject(c);
  Event event;
  event.addReference();
  scene->handleEvent(event);
  EXPECT_EQ(heard, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(Scenes, TurntableSpinFollowsSteppedKeys) {
  SmartReference<TurntableSceneObject> table(new TurntableSceneObject(scene.get()));
  scene->addObject(table);
  AnimatedProperty* spin = table->getPropertySet()->findAnimatedProperty("Enable Spin", nullptr, true);
  ASSERT_NE(spin, nullptr);
  spin->keys.setKeyFrame(1.0, 0, spin->defaultKeyMode);
  spin->keys.setKeyFrame(0.0, 60, spin->defaultKeyMode);
  applyAtTime(*table, 1.0f, false);  // frame 30: still on
  EXPECT_NEAR(table->transform.rotation[1], 36.0f, 1e-3f);
  applyAtTime(*table, 1.99f, false);  // frame 59.7: a step key does not blend
  EXPECT_NEAR(table->transform.rotation[1], 1.99f * 36.0f, 1e-3f);
  applyAtTime(*table, 2.5f, false);  // past frame 60: off
  EXPECT_NEAR(table->transform.rotation[1], 0.0f, 1e-4f);
}

// The timeline at frame f poses the scene with the keys of frame f, at rates whose frame
// times do not multiply back to whole frames in single precision too (25 and 50 fps).
TEST_F(Scenes, StepKeysTakeEffectOnTheirOwnFrame) {
  SmartReference<TurntableSceneObject> table(new TurntableSceneObject(scene.get()));
  scene->addObject(table);
  AnimatedProperty* spin = table->getPropertySet()->findAnimatedProperty("Enable Spin", nullptr, true);
  ASSERT_NE(spin, nullptr);
  for (float fps : {25.0f, 50.0f, 24.0f, 30.0f}) {
    scene->timeline.fps = fps;
    for (uint32_t f : {5u, 10u, 23u, 27u, 40u, 1000u}) {
      spin->keys.clear();
      spin->keys.setKeyFrame(1.0, 0, spin->defaultKeyMode);
      spin->keys.setKeyFrame(0.0, f, spin->defaultKeyMode);
      scene->timeline.setCurrentFrame(f - 1);
      scene->animateToCurrentFrame();
      EXPECT_GT(std::fabs(table->transform.rotation[1]), 0.1f) << fps << " fps, frame " << f - 1 << " still spins";
      scene->timeline.setCurrentFrame(f);
      scene->animateToCurrentFrame();
      EXPECT_EQ(table->transform.rotation[1], 0.0f) << fps << " fps, frame " << f;
    }
  }
}

TEST_F(Scenes, TimelineBlockKeepsItsRangeConsistent) {
  Timeline timeline;
  timeline.selectedStart = 200;
  timeline.selectedEnd = 250;
  timeline.frameCount = 100;
  MemoryWriteStream out(1024, 1024);
  Serializer writer(&out);
  ASSERT_TRUE(timeline.write(writer));
  MemoryReadStream in(out.data(), out.size());
  Serializer reader(&in);
  Timeline read;
  read.read(reader);
  EXPECT_EQ(read.selectedEnd, 99u);
  EXPECT_EQ(read.selectedStart, 0u);
  EXPECT_EQ(read.frameCount, 100u);
}

}  // namespace

namespace {

using namespace orvo;

TEST_F(Scenes, OutlineEditsNameTheirUndoSteps) {
  SceneOutline outline(*scene);
  SmartReference<SceneObject> group(new GroupSceneObject(scene.get()));
  group->name = "Group";
  scene->addObject(group);
  takePendingActionName();
  takeCameraActionName();

  outline.selectObject(group.get(), false, false);
  EXPECT_TRUE(outline.moveRow(group.get(), scene->mainCamera, 0));
  outline.renameRow(group.get(), "Later");  // a name is already pending: the first action names the step
  EXPECT_EQ(takePendingActionName(), "Reparent Group");
  EXPECT_EQ(takeCameraActionName(), "Transform updated due to reparenting");

  outline.setRowVisible(group.get(), false);
  EXPECT_EQ(takePendingActionName(), "Hide Later");
  setDefaultActionNameIfNone("Change Frame");
  EXPECT_EQ(takePendingActionName(), "Change Frame");
  EXPECT_EQ(takePendingActionName(), "");

  // Deleting only built-ins changes nothing, but the step is named and the selection cleared.
  outline.selectObject(scene->mainCamera, false, false);
  outline.deleteSelection();
  EXPECT_EQ(takePendingActionName(), "Delete Main Camera");
  EXPECT_EQ(scene->mainCamera->getParent(), group.get());
  EXPECT_TRUE(scene->selection.empty());
  discardEvents();
}

TEST_F(Scenes, ApplyScaleScalesTranslationAndItsKeys) {
  SmartReference<GroupSceneObject> object(new GroupSceneObject(scene.get()));
  scene->addObject(object);
  object->transform.translation[0] = 2.0f;
  AnimatedProperty* x = object->getPropertySet()->findAnimatedProperty("Translation X", nullptr, true);
  x->keys.setKeyFrame(2.0, 0, x->defaultKeyMode);
  x->keys.setKeyFrame(4.0, 30, x->defaultKeyMode);
  object->applyScale(10.0f, false);
  EXPECT_EQ(x->keys.keys()[1].value, 40.0);
  EXPECT_NEAR(object->transform.translation[0], 20.0f, 1e-5f);  // re-posed at time 0
}

}  // namespace
