// The scene viewport without drawing: view-mode stepping, the view cameras (main camera, looking
// through a light, the camera scene's list, a destroyed viewport's temporary camera) and which
// arrow keys go on to the scene outline. (Frames, keys on the clock, the mask and the progress
// bar: check_gui_viewport.py.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cpr/render.h"
#include "gpufixture.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/dragpayloadlibrary.h"
#include "gui/guiclock.h"
#include "gui/input.h"
#include "gui/inputsurface.h"
#include "gui/listbox.h"
#include "gui/outline.h"
#include "gui/menu.h"
#include "gui/windowregistry.h"
#include "core/actionnames.h"
#include "core/eventqueue.h"
#include "core/framelayout.h"
#include "core/path.h"
#include "core/timesource.h"
#include "denoise/denoisebackend.h"
#include "layers/layerproject.h"
#include "layers/layerprojectevents.h"
#include "renderer/depthoffieldrenderer.h"
#include "renderer/scenerender.h"
#include "renderer/tracelens.h"
#include "renderer/tracebackend.h"
#include "resource/resource.h"
#include "scene/camerasceneobject.h"
#include "scene/lightsceneobject.h"
#include "scene/meshdrawrecord.h"
#include "scene/rendersceneobject.h"
#include "scene/scene.h"
#include "scene/sceneevents.h"
#include "scene/sceneoutline.h"
#include "viewport/toolinput.h"
#include "viewport/viewportgrainseed.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportscene.h"
#include "viewport/vpguidetexturepreview.h"
#include "viewport/vprenderprogress.h"

namespace {

using orvo::SmartReference;
using orvo::ViewportScene;

class ViewportSceneTest : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    scene = new orvo::Scene(true);
    orvo::viewportLink().currentScene = [this] { return scene.get(); };
  }
  void TearDown() override {
    orvo::WindowRegistry::clearWindows();
    orvo::viewportLink() = orvo::ViewportLink();
    ViewportScene::releaseCameraScene();
    scene.release();
    cpr::Render::finish(0);
    orvo::releaseAllResources();
    GpuTest::TearDown();
  }
  SmartReference<orvo::Scene> scene;
};

// "Animated Preview" moves the grain at the scene's rate on the GUI clock, once per pass however
// many viewports draw in it; off, the grain follows the timeline's frame.
TEST(ViewportGrainSeed, AnimatedGrainMovesAtTheScenesRateOncePerPass) {
  orvo::AnimatedGrainClock clock;
  // Passes 10 ms apart at 30 frames per second: more than 1/30 s has gathered at the fourth.
  std::vector<uint32_t> counters;
  for (int pass = 1; pass <= 8; ++pass) {
    clock.advance(0.01 * pass, 0.01f, 30.0f);
    counters.push_back(clock.advance(0.01 * pass, 0.01f, 30.0f));  // a second viewport, same pass
  }
  EXPECT_EQ(counters, (std::vector<uint32_t>{0, 0, 0, 1, 1, 1, 1, 2}));
  for (float rate : {0.0f, -30.0f, NAN, INFINITY}) {
    orvo::AnimatedGrainClock still;
    for (int pass = 1; pass <= 100; ++pass) still.advance(0.1 * pass, 0.1f, rate);
    EXPECT_EQ(still.counter(), 0u) << rate;
  }

  EXPECT_EQ(orvo::viewportGrainSeed(100, false, 7, 30.0f), 107u);
  EXPECT_EQ(orvo::viewportGrainSeed(UINT32_MAX, false, 1, 30.0f), 0u);
  const uint32_t first = orvo::viewportGrainSeed(100, true, 7, 30.0f);
  EXPECT_EQ(orvo::viewportGrainSeed(100, true, 9, 30.0f), first) << "the timeline's frame moves no animated grain";
  orvo::advanceGUIClock(0.05f);
  const uint32_t next = orvo::viewportGrainSeed(100, true, 7, 30.0f);
  EXPECT_EQ(next, first + 1);
  EXPECT_EQ(orvo::viewportGrainSeed(100, true, 7, 30.0f), next) << "a second viewport in the same pass";
}

TEST_F(ViewportSceneTest, ViewModesStepThroughTheFixedOrder) {
  SmartReference<ViewportScene> view(new ViewportScene());
  std::vector<int> seen;
  for (int i = 0; i < 28; ++i) {
    view->nextViewMode();
    seen.push_back(view->viewMode);
  }
  EXPECT_EQ(seen.back(), 0) << "28 steps come back";
  auto after = [&](int p_mode) { return seen[(std::find(seen.begin(), seen.end(), p_mode) - seen.begin() + 1) % 28]; };
  EXPECT_EQ(after(11), 19);
  EXPECT_EQ(after(27), 12);
  EXPECT_EQ(after(18), 0);
  std::vector<int> sorted = seen;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 28; ++i) EXPECT_EQ(sorted[i], i);
  view->previousViewMode();
  EXPECT_EQ(view->viewMode, 18);
  view->resetViewMode();
  EXPECT_EQ(view->viewMode, 0);
}

// A project with Albedo, Roughness and Normal: stepping runs current map, Albedo, Roughness,
// Normal, Mask (menu order), then leaves the maps; a map the project lacks is its current map.
TEST_F(ViewportSceneTest, ProjectMapsStepInMenuOrderAndFollowTheProject) {
  SmartReference<orvo::LayerProject> project(new orvo::LayerProject());
  project->channelMask = (1u << 2) | (1u << 5) | (1u << 1);
  orvo::setCurrentProject(project.get());
  orvo::discardEvents();
  SmartReference<ViewportScene> view(new ViewportScene());
  view->setViewMode(3);
  std::vector<int> shown;
  for (int i = 0; i < 6; ++i) {
    view->nextViewMode();
    shown.push_back(view->channel);
    EXPECT_EQ(view->viewMode, 0) << "a shown map is kind 0, and leaving the maps keeps the kind";
  }
  EXPECT_EQ(shown, (std::vector<int>{-1, 2, 5, 1, 0, 24}));
  std::vector<int> back;
  for (int i = 0; i < 6; ++i) {
    view->previousViewMode();
    back.push_back(view->channel);
  }
  EXPECT_EQ(back, (std::vector<int>{0, 1, 5, 2, -1, 24}));
  EXPECT_EQ(view->viewMode, 0);
  view->setViewMode(4);
  view->previousViewMode();
  EXPECT_EQ(view->viewMode, 3) << "in another kind with no map, previous is the previous kind";
  EXPECT_EQ(view->channel, 24);

  // Metalness is not the project's: the current map is shown; Mask always is.
  view->setProjectMap(6);
  EXPECT_EQ(view->channel, -1);
  EXPECT_EQ(view->viewModeList->selectedLabel(), "Current Map");
  view->setProjectMap(0);
  EXPECT_EQ(view->channel, 0);
  EXPECT_EQ(view->viewModeList->selectedLabel(), "Mask");

  // The menu's "Composite" and "Selected Layer" keep what is shown, the current map included.
  auto mapsMenu = [&]() -> orvo::Menu* {
    view->buildViewModeMenu();
    SmartReference<orvo::Menu> menu = view->viewModeList->menu();
    for (size_t i = 0; menu && i < menu->itemCount(); ++i)
      if (menu->item(int(i))->label == "Texture Project") return menu->item(int(i))->submenu.get();
    return nullptr;
  };
  auto choose = [&](const char* p_label) {
    orvo::Menu* maps = mapsMenu();
    ASSERT_NE(maps, nullptr);
    for (size_t i = 0; i < maps->itemCount(); ++i)
      if (maps->item(int(i))->label == p_label) maps->item(int(i))->callback(nullptr);
  };
  choose("Current Map");
  choose("Selected Layer");
  EXPECT_EQ(view->channel, -1);
  EXPECT_FALSE(view->previewComposite);
  choose("Composite");
  EXPECT_EQ(view->channel, -1) << "Composite keeps the current map";
  EXPECT_TRUE(view->previewComposite);

  // Roughness shown, then the project loses it: the current map.
  view->setProjectMap(5);
  project->channelMask &= ~(1u << 5);
  orvo::EventLayerProjectRequest maps(project.get());
  maps.channelsRefreshed = true;
  view->handleEvent(&maps);
  EXPECT_EQ(view->channel, -1);
  EXPECT_EQ(view->viewModeList->selectedLabel(), "Current Map");

  // Deselected (no request is posted): the scene view; selected again: the map comes back.
  view->setProjectMap(2);
  orvo::setCurrentProject(nullptr);
  view->animateSelf();
  EXPECT_EQ(view->channel, 24);
  EXPECT_EQ(view->viewModeList->selectedLabel(), "Untextured") << "the kind the map was chosen in";
  EXPECT_EQ(mapsMenu(), nullptr) << "no project, no project maps";
  EXPECT_FALSE(view->channelPreviewGuide->isActive());
  orvo::setCurrentProject(project.get());
  orvo::EventLayerProjectRequest selected(project.get());
  selected.projectSwitched = true;
  view->handleEvent(&selected);
  EXPECT_EQ(view->channel, 2);
  EXPECT_EQ(view->viewModeList->selectedLabel(), "Albedo");

  // A saved map read back without a project waits for one.
  orvo::ViewportNodeState state;
  view->saveViewState(state);
  EXPECT_EQ(state.channelID, 2);
  orvo::setCurrentProject(nullptr);
  SmartReference<ViewportScene> reopened(new ViewportScene());
  reopened->loadViewState(state);
  reopened->animateSelf();
  EXPECT_EQ(reopened->viewModeList->selectedLabel(), "Untextured");
  orvo::setCurrentProject(project.get());
  reopened->animateSelf();
  EXPECT_EQ(reopened->channel, 2);
  EXPECT_EQ(reopened->viewModeList->selectedLabel(), "Albedo");
  orvo::setCurrentProject(nullptr);
  orvo::discardEvents();
}

TEST_F(ViewportSceneTest, CamerasMainLookThroughAndTheCameraScene) {
  SmartReference<ViewportScene> view(new ViewportScene());
  ASSERT_EQ(view->getCamera(), scene->mainCamera);
  EXPECT_FALSE(view->isAxisView());
  EXPECT_FALSE(view->isCameraLocked());
  EXPECT_TRUE(ViewportScene::listViewCameras().empty()) << "the camera scene's own Main Camera is not listed";

  SmartReference<orvo::LightSceneObject> light(new orvo::LightSceneObject(scene.get()));
  light->name = "Key";
  scene->addObject(SmartReference<orvo::SceneObject>(light.get()));
  light->transform.translation[2] = 4.0f;
  light->transformValuesEdited();
  view->lookThrough(light.get());
  orvo::CameraSceneObject* camera = view->getCamera();
  EXPECT_EQ(camera->name, "Key");
  EXPECT_EQ(view->lookThroughId, light->uid);
  EXPECT_FALSE(view->isAxisView());
  EXPECT_FLOAT_EQ(camera->getOrbitDistance(), 4.0f);
  EXPECT_EQ(camera->getWorldTransform().m[14], 4.0f);
  EXPECT_EQ(ViewportScene::listViewCameras(), std::vector<orvo::CameraSceneObject*>{camera});
  light->flags |= orvo::SOF_LOCKED;
  EXPECT_TRUE(view->isCameraLocked()) << "the looked-through object is locked";

  // Viewing a scene camera releases the temporary camera, which stays in the camera scene.
  view->setCamera(scene->mainCamera);
  EXPECT_EQ(view->lookThroughId, 0u);
  EXPECT_EQ(ViewportScene::listViewCameras().size(), 1u);
  // A destroyed viewport takes its temporary camera out of the camera scene.
  SmartReference<ViewportScene> other(new ViewportScene());
  other->lookThrough(light.get());
  EXPECT_EQ(ViewportScene::listViewCameras().size(), 2u);
  other.release();
  EXPECT_EQ(ViewportScene::listViewCameras().size(), 1u);
}

// The camera button selects a standard view's own camera, which the edited scene does not hold:
// deleting the selection then names no step and leaves the camera in the camera scene, viewed.
TEST_F(ViewportSceneTest, DeletingAStandardViewsCameraFromTheSelectionKeepsIt) {
  SmartReference<ViewportScene> view(new ViewportScene());
  view->setStandardView(1, false);
  orvo::CameraSceneObject* front = view->getCamera();
  ASSERT_EQ(front->name, "Front");
  view->cameraButton->clickCallback(view->cameraButton.get());
  ASSERT_EQ(scene->selection.size(), 1u);
  ASSERT_EQ(scene->selection[0].get(), front);

  orvo::takePendingActionName();
  orvo::SceneOutline(*scene).deleteSelection();
  EXPECT_EQ(orvo::pendingActionName(), "") << "no step is named for what was not deleted";
  EXPECT_EQ(ViewportScene::listViewCameras(), std::vector<orvo::CameraSceneObject*>{front});
  EXPECT_NE(front->getParent(), nullptr);
  EXPECT_EQ(view->getCamera(), front);
  EXPECT_TRUE(view->isAxisView());

  // An object of the scene selected beside it is still deleted, under its own name.
  SmartReference<orvo::LightSceneObject> light(new orvo::LightSceneObject(scene.get()));
  light->name = "Key";
  scene->addObject(SmartReference<orvo::SceneObject>(light.get()));
  orvo::SceneOutline(*scene).selectObject(light.get(), true, false);
  orvo::SceneOutline(*scene).deleteSelection();
  orvo::discardEvents();
  EXPECT_EQ(orvo::takePendingActionName(), "Delete Key");
  EXPECT_FALSE(scene->containsObject(light.get()));
  EXPECT_EQ(ViewportScene::listViewCameras(), std::vector<orvo::CameraSceneObject*>{front});
}

// A closed camera list shows the viewed camera's name as soon as a scene change or a camera's
// new name arrives, not from the next pass's animation on (a first frame drawn right after
// the events would show an empty box).
TEST_F(ViewportSceneTest, ClosedCameraListShowsTheNameRightAfterSceneEvents) {
  SmartReference<ViewportScene> view(new ViewportScene());
  view->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, 640.0f, 360.0f));
  EXPECT_EQ(view->cameraList->selectedLabel(), scene->mainCamera->name);
  orvo::EventSceneChange loaded(true);
  view->handleEvent(&loaded);
  EXPECT_EQ(view->cameraList->selectedLabel(), scene->mainCamera->name) << "after a scene change";
  scene->mainCamera->name = "Shot";
  orvo::EventObjectRename renamed(scene->mainCamera);
  view->handleEvent(&renamed);
  EXPECT_EQ(view->cameraList->selectedLabel(), "Shot") << "after the camera's rename";
  // Opening the list rebuilds its rows: the box keeps showing the camera in use meanwhile.
  view->refreshCameraList();
  EXPECT_EQ(view->cameraList->selectedIndex(), -1);
  EXPECT_EQ(view->cameraList->shownText, "Shot");
}

// Opening a scene keeps a standard view (its camera is the viewport's own), while a viewport
// whose scene camera the new scene lacks falls back to the main camera.
TEST_F(ViewportSceneTest, AStandardViewStaysWhenASceneIsOpened) {
  SmartReference<ViewportScene> top(new ViewportScene()), shot(new ViewportScene());
  top->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, 320.0f, 240.0f));
  shot->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, 320.0f, 240.0f));
  top->setStandardView(5, false);
  shot->cameraName = "Shot";  // a camera of the scene replaced
  orvo::EventSceneChange loaded(true);
  top->handleEvent(&loaded);
  shot->handleEvent(&loaded);
  ASSERT_NE(top->getCamera(), nullptr);
  EXPECT_TRUE(top->isAxisView());
  EXPECT_EQ(top->getCamera()->name, "Top");
  EXPECT_EQ(top->cameraList->selectedLabel(), "Top");
  EXPECT_EQ(shot->getCamera(), scene->mainCamera);
}

// Stands in for the scene window's outline: takes the arrows it is given.
class ArrowOutline : public orvo::Control {
 public:
  uint32_t typeCode() const override { return orvo::Outline::kTypeCode; }
  bool onKeyDown(const orvo::Input&) override {
    ++keys;
    return true;
  }
  int keys = 0;
};

TEST_F(ViewportSceneTest, PlainArrowsGoToTheSceneOutline) {
  SmartReference<ViewportScene> view(new ViewportScene());
  SmartReference<orvo::AutoWindow> window(new orvo::AutoWindow("Scene"));
  SmartReference<ArrowOutline> outline(new ArrowOutline());
  window->addChild(SmartReference<orvo::Control>(outline.get()));
  orvo::WindowRegistry::registerWindow("scene", SmartReference<orvo::Window>(window.get()));
  struct Case {
    int modifier;
    bool taken;
  };
  for (const Case& c : {Case{0, true}, Case{orvo::Input::KEY_SHIFT, false}, Case{orvo::Input::KEY_CTRL, false},
                        Case{orvo::Input::KEY_ALT, false}}) {
    orvo::Input input;
    input.key(orvo::Input::KEY_UP).down = 1;
    if (c.modifier) input.key(c.modifier).down = 1;
    const int before = outline->keys;
    EXPECT_EQ(view->onKeyDown(input), c.taken) << "modifier " << c.modifier;
    EXPECT_EQ(outline->keys - before, c.taken ? 1 : 0);
  }
  orvo::Input letter;
  letter.key(orvo::Input::KEY_A).down = 1;
  EXPECT_FALSE(view->onKeyDown(letter));
}

// A model dropped from the library is imported under its root macro, as Load in Scene imports it:
// the scene names the model's textures by the macro, not by where the library lies today.
TEST_F(ViewportSceneTest, ALibraryModelDroppedInTheViewIsImportedUnderItsRootMacro) {
  SmartReference<ViewportScene> view(new ViewportScene());
  view->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, 64.0f, 64.0f));
  if (!orvo::setPathMacro("ORVOUSERLIBRARY", "/nowhere/user")) orvo::registerPathMacro("ORVOUSERLIBRARY", "/nowhere/user");
  std::vector<std::string> imported;
  orvo::viewportLink().importModel = [&imported](const std::string& p_path) {
    imported.push_back(p_path);
    return true;
  };
  SmartReference<orvo::DragPayloadLibrary> payload(new orvo::DragPayloadLibrary());
  payload->assetKind = 8;
  payload->path = "%ORVOUSERLIBRARY%/Objects/Chair/contents/Chair.usdc";
  EXPECT_TRUE(view->dragDrop(32.0f, 32.0f, SmartReference<orvo::DragPayload>(payload.get())));
  orvo::setPathMacro("ORVOUSERLIBRARY", "");
  EXPECT_EQ(imported, std::vector<std::string>{"%ORVOUSERLIBRARY%/Objects/Chair/contents/Chair.usdc"});
}

}  // namespace

namespace {

// A pan press in a viewport without pixels: no sample can land in it, the anchor stays unset
// and the camera pans by fixed steps.
TEST_F(ViewportSceneTest, PanPressInAViewportWithoutPixelsLeavesNoAnchor) {
  SmartReference<ViewportScene> view(new ViewportScene());
  view->setQuad(orvo::GUIQuad::rect(10.0f, 10.0f, 10.0f, 10.0f));
  ASSERT_NE(view->getCamera(), nullptr);
  const orvo::matrix before = view->getCamera()->getWorldTransform();
  view->inputSurface->modifiers = 4;  // Alt
  view->inputSurface->button = orvo::Control::MIDDLE;
  view->inputSurface->x = view->inputSurface->y = 10.0f;
  view->inputSurface->onDown();
  for (float value : view->panAnchor) EXPECT_EQ(value, 0.0f);
  view->inputSurface->dx = 10.0f;
  view->inputSurface->dy = 0.0f;
  view->inputSurface->onDrag();
  const orvo::matrix after = view->getCamera()->getWorldTransform();
  EXPECT_NEAR(after.m[12] - before.m[12], -1.0f, 1e-5f);
  EXPECT_EQ(after.m[13], before.m[13]);
}

}  // namespace

namespace {

// The tool input record at a point: the camera sized to the viewport, the rays through the point
// (previous = current without movement), the lens-distorted direction through the moved pixel.
TEST_F(ViewportSceneTest, ToolInputAtAPointCarriesItsRaysAndTheLensDirection) {
  SmartReference<ViewportScene> view(new ViewportScene());
  view->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, 320.0f, 240.0f));
  orvo::CameraSceneObject* camera = view->getCamera();
  ASSERT_NE(camera, nullptr);
  camera->postEffect.barrel = 0.5f;
  orvo::ToolInput input;
  view->makeToolInputAt(input, 250.0f, 60.0f);
  EXPECT_EQ(input.camera.width, 320u);
  EXPECT_EQ(input.camera.height, 240u);
  EXPECT_EQ(input.cursorX, 250.0f);
  EXPECT_EQ(input.cursorY, 60.0f);
  EXPECT_EQ(input.movementX, 0.0f);
  const orvo::Vector4 plain = view->getViewRayDirection(250.0f, 60.0f, false);
  EXPECT_EQ(input.rayDirection.x, plain.x);
  EXPECT_EQ(input.previousRayDirection.y, plain.y);
  EXPECT_EQ(input.previousLensRayDirection.z, input.lensRayDirection.z);
  // The distorted pixel: s = 0.5 x 0.2, f = 1 - (u^2 + v^2) s, no shrink for s > 0.
  const float u = 2.0f * 250.0f / 320.0f - 1.0f, v = 2.0f * 60.0f / 240.0f - 1.0f;
  const float f = 1.0f - (u * u + v * v) * 0.1f;
  const orvo::Vector4 want = view->getViewRayDirection((u * f * 0.5f + 0.5f) * 320.0f, (v * f * 0.5f + 0.5f) * 240.0f, false);
  EXPECT_NEAR(input.lensRayDirection.x, want.x, 1e-6f);
  EXPECT_NEAR(input.lensRayDirection.y, want.y, 1e-6f);
  EXPECT_GT(std::fabs(input.lensRayDirection.x - plain.x), 1e-3f);
}

}  // namespace

namespace {

// Full-path frames take the editor's trace backend into their renderer; a wireframe frame
// leaves the renderer without one.
// With the safe frame on, a render output wider than the viewport widens the view so the whole
// frame shows inside the mask; the lens stays the camera's, so the frame's depth of field (the
// raster circle and the camera trace's focal length) is the final render's, not a wide-angle
// lens's (half the focal length here, a quarter of the blur).
TEST_F(ViewportSceneTest, SafeFrameWidensTheViewButKeepsTheCamerasLens) {
  ASSERT_TRUE(scene->render);
  scene->render->images.width = 400;
  scene->render->images.height = 100;
  orvo::CameraSceneObject* camera = scene->mainCamera;
  camera->view.fieldOfView = 40.0f;
  camera->dofMode = 1;
  camera->focusDistance = 2.0f;
  camera->fStop = 1.4f;
  SmartReference<ViewportScene> view(new ViewportScene());
  view->getQuad().setRect(0, 0, 200, 100);
  orvo::SceneRenderOptions through, plain;
  float fx = 0.0f, fy = 0.0f;
  camera->safeFrame = true;
  ASSERT_TRUE(view->buildFrameOptions(through, fx, fy));
  camera->safeFrame = false;
  ASSERT_TRUE(view->buildFrameOptions(plain, fx, fy));
  const float t = std::tan(20.0f * 3.14159265f / 180.0f);
  EXPECT_NEAR(std::tan(through.fieldOfView * 3.14159265f / 360.0f), 2.0f * t, 1e-5f) << "the view shows the frame";
  EXPECT_NEAR(plain.fieldOfView, 40.0f, 1e-5f);
  const orvo::DepthOfFieldLens framed = orvo::depthOfFieldLens(through, 2), lens = orvo::depthOfFieldLens(plain, 2);
  EXPECT_NEAR(framed.focalLength, lens.focalLength, 1e-6f);
  EXPECT_NEAR(framed.circleOfConfusion(8.0f), lens.circleOfConfusion(8.0f), 1e-7f);
  EXPECT_NEAR(orvo::traceFocalLengthMm(through), orvo::traceFocalLengthMm(plain), 1e-4f);
}

// An orthographic view's frame stands its eye back along the view axis to take in the scene; the
// frame says how far from the camera, so that the focus distance stays the camera's. A pull-back
// the camera's own view was left with (a fit of it elsewhere) is not the frame's.
TEST_F(ViewportSceneTest, OrthographicFrameKnowsHowFarItsEyeStandsFromTheCamera) {
  orvo::CameraSceneObject* camera = scene->mainCamera;
  ASSERT_TRUE(camera);
  orvo::MeshDrawRecord record;
  record.worldBounds = {{-1, -1, -42}, {1, 1, -38}};
  orvo::SubMeshDrawItem item;
  item.drawRecord = &record;
  scene->addMeshDrawEntry(&item);
  camera->view.projection = orvo::PROJECTION_ORTHOGRAPHIC;
  camera->view.eyePullBack = 123.0f;
  SmartReference<ViewportScene> view(new ViewportScene());
  view->getQuad().setRect(0, 0, 64, 48);
  orvo::SceneRenderOptions options;
  float fx = 0.0f, fy = 0.0f;
  const bool built = view->buildFrameOptions(options, fx, fy);
  scene->removeMeshDrawEntry(&item);
  ASSERT_TRUE(built);
  const float* eye = options.cameraMatrix;
  const float* own = camera->view.cameraMatrix;
  float along = 0.0f;
  for (int k = 0; k < 3; ++k) along += (eye[12 + k] - own[12 + k]) * own[8 + k];
  EXPECT_GT(std::fabs(along), 1.0f) << "the fit moved the eye";
  EXPECT_NEAR(options.eyePullBack, along, 1e-3f * std::max(1.0f, std::fabs(along)));
}

// A wheel step (plain or with Ctrl) in an orthographic view framed on a huge or a tiny object
// zooms by one step in the wheel's direction: the height lies outside the zoom range, and a
// clamp into it made either step jump to the range's end (17 times in for a step out, or 58
// times out for a step in).
TEST_F(ViewportSceneTest, WheelStepsOnAFramedHugeOrTinyOrthographicViewGoTheWheelsWay) {
  SmartReference<ViewportScene> view(new ViewportScene());
  orvo::CameraSceneObject* camera = view->getCamera();
  ASSERT_TRUE(camera);
  camera->view.projection = orvo::PROJECTION_ORTHOGRAPHIC;
  for (float size : {1e5f, 1e-5f}) {
    for (bool ctrl : {false, true}) {
      for (float wheel : {12.0f, -12.0f}) {
        const float box[6] = {-size, -size, -size, size, size, size};
        camera->frameBounds(box);
        const float framed = camera->view.orthoHeight;
        ASSERT_NEAR(framed, size * std::sqrt(12.0f), size * 1e-4f);
        view->zoomStep(wheel, ctrl);
        const float after = camera->view.orthoHeight;
        // The step's own factor: the plain wheel dollies, the Ctrl wheel changes the lens.
        const float factor = ctrl ? 1.0f + wheel * 0.005f * 0.05f : 1.0f + 0.05f * (wheel * -0.08f);
        const bool towardRange = size > 1.0f ? factor < 1.0f : factor > 1.0f;
        EXPECT_FLOAT_EQ(after, towardRange ? framed * factor : framed) << size << " " << ctrl << " " << wheel;
      }
    }
  }
}

// A field of view of 0 or 180 degrees or a near scale of 0 picks and projects as the nearest end
// of the working range does; the camera keeps the value as typed.
TEST_F(ViewportSceneTest, ViewsPastTheirEndsPickAndProjectAsTheRangesEndDoes) {
  orvo::CameraSceneObject* camera = scene->mainCamera;
  SmartReference<ViewportScene> view(new ViewportScene());
  view->getQuad().setRect(0, 0, 320, 240);
  struct Case { float fov, nearScale, heldFov, heldNear; };
  for (const Case c : {Case{180.0f, 1.0f, 179.9f, 1.0f}, Case{0.0f, 1.0f, 0.001f, 1.0f},
                       Case{-20.0f, 1.0f, 0.001f, 1.0f}, Case{45.0f, 0.0f, 45.0f, 0.001f}}) {
    camera->view.fieldOfView = c.heldFov;
    camera->view.nearScale = c.heldNear;
    const orvo::Vector4 want = view->getViewRayDirection(250.0f, 60.0f, false);
    const orvo::matrix wantProjection = view->getProjectionMatrix();
    camera->view.fieldOfView = c.fov;
    camera->view.nearScale = c.nearScale;
    const orvo::Vector4 got = view->getViewRayDirection(250.0f, 60.0f, false);
    orvo::ToolInput input;
    view->makeToolInputAt(input, 250.0f, 60.0f);
    EXPECT_EQ(got.x, want.x) << c.fov << " " << c.nearScale;
    EXPECT_EQ(got.y, want.y) << c.fov << " " << c.nearScale;
    EXPECT_EQ(got.z, want.z) << c.fov << " " << c.nearScale;
    EXPECT_EQ(input.camera.fieldOfView, c.heldFov);
    EXPECT_EQ(input.camera.nearScale, c.heldNear);
    const orvo::matrix projection = view->getProjectionMatrix();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(projection.m[i], wantProjection.m[i]) << c.fov << " " << c.nearScale << " " << i;
    EXPECT_EQ(camera->view.fieldOfView, c.fov) << "kept as typed";
    EXPECT_EQ(camera->view.nearScale, c.nearScale) << "kept as typed";
  }
}

TEST_F(ViewportSceneTest, FullPathFramesTraceThroughTheEditorsBackend) {
  SmartReference<orvo::TraceBackend> backend(new orvo::TraceBackend());
  orvo::viewportLink().traceBackend = [&] { return backend.get(); };
  for (const int mode : {0, 19, 4}) {
    SmartReference<ViewportScene> view(new ViewportScene());
    view->getQuad().setRect(0, 0, 32, 24);
    view->viewMode = mode;
    view->drawSelf();
    EXPECT_EQ(view->sceneRender->traceBackend.get(), mode == 4 ? nullptr : backend.get()) << mode;
  }
  cpr::Render::finish(0);
}

// A denoise backend whose background result is pending, or failed, while the test says so.
class PendingDenoise : public orvo::DenoiseBackend {
 public:
  bool pending = false;
  bool failed = false;
  SmartReference<orvo::DenoiseBackendFrameStorage> createFrameStorage(orvo::FrameBacking&,
                                                                      orvo::SceneRenderContext&) override {
    return SmartReference<orvo::DenoiseBackendFrameStorage>();
  }
  bool processFrame(orvo::DenoiseBackendFrameStorage&, orvo::SceneRenderContext&) override { return true; }
  void resetAccumulation(orvo::DenoiseBackendFrameStorage&) override {}
  bool isDenoised(orvo::DenoiseBackendFrameStorage&) override { return !pending; }
  bool isDenoisePending(orvo::DenoiseBackendFrameStorage&) override { return pending; }
  bool isDenoiseFailed(orvo::DenoiseBackendFrameStorage&) override { return failed; }
  using DenoiseBackend::blitTile;
  void blitTile(orvo::DenoiseBackendFrameStorage&, orvo::FinalTargets&, uint32_t, uint32_t,
                const orvo::TileArea&) override {}
  orvo::ImageHandle denoiseImage(orvo::ImageHandle p_image, float, bool) override { return p_image; }
  bool denoiseFinalTargets(orvo::FinalTargets&, int32_t, float) override { return false; }
  bool denoiseFrameStorage(orvo::DenoiseBackendFrameStorage&, int32_t, float) override { return false; }
  int32_t kind() const override { return 0; }
  bool allowsPackedColorBuffer() const override { return true; }
  bool needsSharedTextures() const override { return false; }
};

// The progress bar over a finished accumulation: until the last sample is in and while its
// denoise runs in the background the bar stays short of full under the frame image, and the done
// image comes only with the denoised result (then the flash image after half a second). A denoise
// that failed leaves the noisy frame short of done; the next accumulation that denoises is done.
TEST_F(ViewportSceneTest, ProgressIsDoneOnlyOnceTheBackgroundDenoiseIsIn) {
  ASSERT_TRUE(scene->render);
  scene->render->options.rayTracing = true;
  scene->render->options.denoise.mode = 1;
  SmartReference<ViewportScene> view(new ViewportScene());
  orvo::VPRenderProgress& bar = *view->renderProgress;
  auto backend = std::make_shared<PendingDenoise>();
  view->sceneRender->denoiseBackend = backend;
  view->sceneRender->denoiseFrameStorage = new orvo::DenoiseBackendFrameStorage();
  view->sceneRender->denoising = true;
  struct Row {
    uint32_t samples;
    int32_t accumulated;
    bool pending;
    orvo::TextureResource* image;
    float progress;
    bool failed = false;
  } rows[] = {
      {4, 2, false, bar.frameImage.get(), 0.75f},
      {4, 3, false, bar.frameImage.get(), 0.99999f},  // the last sample and its denoise to come
      {4, 4, true, bar.frameImage.get(), 0.99999f},
      {4, 4, false, bar.doneImage.get(), 1.0f},
      {4, 4, false, bar.frameImage.get(), 0.99999f, true},
      {4, 4, false, bar.doneImage.get(), 1.0f},
      {1, 1, true, bar.frameImage.get(), 0.99999f},
      {1, 1, false, bar.doneImage.get(), 1.0f},
  };
  for (const Row& row : rows) {
    bar.completedAt = 0;
    scene->render->options.accumulationCount = row.samples;
    view->sceneRender->sampleIndex = row.accumulated;
    backend->pending = row.pending;
    backend->failed = row.failed;
    EXPECT_EQ(bar.updateProgress(), row.image) << row.samples << " " << row.accumulated << " " << row.pending;
    EXPECT_TRUE(bar.lastShown);
    EXPECT_FLOAT_EQ(bar.lastProgress, row.progress) << row.samples << " " << row.accumulated << " " << row.pending;
  }
  // Frames that are not denoised (no trace path) have no denoise to wait for.
  view->sceneRender->denoising = false;
  backend->pending = false;
  view->sceneRender->sampleIndex = 0;
  bar.completedAt = 0;
  EXPECT_EQ(bar.updateProgress(), bar.doneImage.get());
  // Finished, then the flash image once the done image has had its half second.
  bar.completedAt = int64_t(std::floor(orvo::applicationTime() * 1000.0)) * 1000 - 600000;
  EXPECT_EQ(bar.updateProgress(), bar.flashImage.get());
  view->sceneRender->denoiseFrameStorage.release();
  view->sceneRender->denoiseBackend.reset();
}

}  // namespace
