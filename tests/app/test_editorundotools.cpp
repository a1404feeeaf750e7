// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Undo and redo keep the tool: with a texture project's paint layer selected and the gradient
// current in the program's tool bar, an undo or a redo leaves the gradient current after the
// next update, on the reverted layer's gradient slot, even with another tool switch asked for
// just before. An undo or a redo that gives a camera another parent leaves it where it was
// in the world, though its placement has a history of its own; one across a change of the
// scene's units or scale gives the cameras, the views' own too, the lengths of the scene read
// back. The editor's update takes the painting target and the Layer Settings window along with the project's selection while the
// Layers window is not shown, and a recorded change recomposites every texture project. The
// painter's commit and the tool bar's leaving hook reach the editor of the moment after the one
// that installed them is gone.
#include <gtest/gtest.h>

#include "app/editor.h"
#include "app/scenewindow.h"
#include "core/actionnames.h"
#include "core/eventqueue.h"
#include "gui/button.h"
#include "gui/textbox.h"
#include "gui/windowregistry.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/paintersceneobject.h"
#include "layerui/layereffectwindow.h"
#include "layerui/newlayerwindow.h"
#include "paint/effectpaint.h"
#include "paint/layerpaintcomposite.h"
#include "paint/layerpainter.h"
#include "paint/layerpaintertarget.h"
#include "resource/resource.h"
#include "scene/camerasceneobject.h"
#include "scene/documentsceneobject.h"
#include "scene/fourcc.h"
#include "scene/history.h"
#include "scene/historyextra.h"
#include "scene/scene.h"
#include "scene/sceneoutline.h"
#include "scene/transformsceneobject.h"
#include "tools/layerpaintertools.h"
#include "tools/paintselecttools.h"
#include "viewport/scenetools.h"
#include "viewport/toolbar.h"
#include "viewport/vptoolfactory.h"
#include "wholeeditor.h"

namespace {

using orvo::SmartReference;

class EditorUndoTools : public ::testing::Test {
 protected:
  void SetUp() override {
    orvo::registerSceneTools();
    orvo::registerPaintSelectTools();
    orvo::installLayerPainterTools();
    orvo::registerPaintEffect();
    orvo::registerLayerObjectKinds();
    editor = new orvo::Editor();
    editor->setScene(SmartReference<orvo::Scene>(new orvo::Scene(true)));
    editor->createHistories();
    scene = editor->getScene();
    window = new orvo::SceneWindow(*editor);
    editor->registerWindow("scene", SmartReference<orvo::Window>(window.get()));
    toolbar = new orvo::ToolBar();
    editor->registerWindow("toolbar", SmartReference<orvo::Window>(toolbar.get()));
    // A texture project with one paint layer, selected, and the project selected in the scene.
    SmartReference<orvo::PainterSceneObject> object(new orvo::PainterSceneObject(scene, true));
    object->name = "P";
    object->uid = scene->newUid();
    projectUid = object->uid;
    scene->addObject(SmartReference<orvo::SceneObject>(object.get()));
    orvo::LayerProject* project = object->project();
    ASSERT_NE(project, nullptr);
    SmartReference<orvo::Layer> layer = project->newEffectLayer(orvo::effectTag("PINT"));
    ASSERT_TRUE(layer);
    project->insertAndSelect(layer);
    project->cancelUpdates();
    orvo::SceneOutline(*scene).selectObject(object.get(), false, false);
    editor->resetHistory();
  }
  void TearDown() override {
    orvo::setCurrentProject(nullptr);
    orvo::setPainterActiveEffect(nullptr, 2);
    orvo::setPendingToolType(0);
    if (toolbar) toolbar->selectTool(0);
    orvo::discardEvents();
    toolbar = nullptr;
    window = nullptr;
    orvo::WindowRegistry::clearWindows();
    delete editor;
    orvo::LayerPaintComposite::shutdown();
    orvo::releaseAllResources();
  }
  // The selected project's selected paint layer's effect (the scene's objects are new after a revert).
  orvo::EffectPaint* selectedPaint() {
    auto* object = dynamic_cast<orvo::PainterSceneObject*>(scene->findObjectById(projectUid));
    orvo::LayerProject* project = object ? object->project() : nullptr;
    orvo::Layer* layer = project ? project->firstSelected() : nullptr;
    return layer ? dynamic_cast<orvo::EffectPaint*>(layer->contentEffect.get()) : nullptr;
  }
  uint32_t currentTool() {
    SmartReference<orvo::VPTool> tool = toolbar->currentTool();
    return tool ? tool->getTypeCode() : 0u;
  }

  orvo::Editor* editor = nullptr;
  orvo::Scene* scene = nullptr;
  uint64_t projectUid = 0;
  SmartReference<orvo::SceneWindow> window;
  SmartReference<orvo::ToolBar> toolbar;
};

TEST_F(EditorUndoTools, UndoAndRedoKeepTheToolAndItsPaintSlot) {
  const uint32_t gradient = orvo::fourCC("GRDT"), painter = orvo::fourCC("LPNT");
  editor->update();
  ASSERT_TRUE(toolbar->hasTool(gradient)) << "the paint layer's tools are offered";
  ASSERT_TRUE(toolbar->selectTool(gradient));
  ASSERT_NE(selectedPaint(), nullptr);
  EXPECT_EQ(selectedPaint()->tools.activeSlot, 1);
  // One step to undo and redo: the project renamed.
  scene->findObjectById(projectUid)->name = "Q";
  orvo::setPendingActionName("Rename");
  ++scene->generation;
  editor->commitHistory(true, false);
  ASSERT_EQ(editor->history->currentIndex(), 1);
  for (int32_t delta : {-1, 1}) {
    SCOPED_TRACE(delta);
    // A switch asked for in the same pass as the undo (a shortcut read before it).
    orvo::setPendingToolType(painter);
    ASSERT_TRUE(editor->stepHistory(delta));
    editor->update();
    EXPECT_EQ(currentTool(), gradient);
    EXPECT_EQ(orvo::getPendingToolType(), 0u);
    orvo::EffectPaint* paint = selectedPaint();
    ASSERT_NE(paint, nullptr);
    EXPECT_EQ(paint->tools.activeSlot, 1) << "the current slot is the gradient's";
  }
}

// The Layers window is registered but in no frame (another workspace, or closed): the project made
// current from the outline and a layer a plugin selects still become what the painter paints
// into and what Layer Settings shows, and with no project edited the painter lets go.
TEST_F(EditorUndoTools, TheSelectionReachesThePainterWithTheLayersWindowHidden) {
  SmartReference<orvo::NewLayerWindow> layers(new orvo::NewLayerWindow());
  editor->registerWindow("newlayersview", SmartReference<orvo::Window>(layers.get()));
  SmartReference<orvo::LayerEffectWindow> settings(new orvo::LayerEffectWindow());
  editor->registerWindow("layereffect", SmartReference<orvo::Window>(settings.get()));
  ASSERT_FALSE(editor->isWindowShown(layers.get()));
  auto* object = dynamic_cast<orvo::PainterSceneObject*>(scene->findObjectById(projectUid));
  orvo::LayerProject* project = object->project();
  orvo::setCurrentProject(project);
  editor->update();
  ASSERT_NE(selectedPaint(), nullptr);
  EXPECT_EQ(orvo::layerPainterTarget().effect.get(), selectedPaint());
  EXPECT_EQ(orvo::layerPainterTarget().channel, project->activeChannelForSelection());
  EXPECT_EQ(settings->mEffect, selectedPaint());
  // A second paint layer selected by a plugin.
  SmartReference<orvo::Layer> second = project->newEffectLayer(orvo::effectTag("PINT"));
  ASSERT_TRUE(second);
  project->insertAndSelect(second);
  project->cancelUpdates();
  editor->update();
  EXPECT_EQ(orvo::layerPainterTarget().effect.get(), second->contentEffect.get());
  EXPECT_EQ(settings->mEffect, second->contentEffect.get());
  // A plugin makes another project current, one with no layer selected: the brush lets go of the
  // first project's layer instead of painting on into it.
  SmartReference<orvo::PainterSceneObject> bare(new orvo::PainterSceneObject(scene, true));
  bare->uid = scene->newUid();
  scene->addObject(SmartReference<orvo::SceneObject>(bare.get()));
  ASSERT_NE(bare->project(), nullptr);
  ASSERT_EQ(bare->project()->firstSelected(), nullptr);
  orvo::setCurrentProject(bare->project());
  editor->update();
  EXPECT_EQ(orvo::layerPainterTarget().effect.get(), nullptr);
  orvo::setCurrentProject(project);
  editor->update();
  EXPECT_EQ(orvo::layerPainterTarget().effect.get(), second->contentEffect.get());
  orvo::setCurrentProject(nullptr);
  editor->update();
  EXPECT_EQ(orvo::layerPainterTarget().effect.get(), nullptr);
}

// A change recorded as an undo step has every texture project of the scene recomposited at once,
// the ones not being edited included (nothing else checks theirs); a commit that records nothing
// recomposites none.
TEST_F(EditorUndoTools, ARecordedChangeRecompositesEveryProject) {
  SmartReference<orvo::PainterSceneObject> other(new orvo::PainterSceneObject(scene, true));
  other->name = "Q";
  other->uid = scene->newUid();
  scene->addObject(SmartReference<orvo::SceneObject>(other.get()));
  other->project()->cancelUpdates();
  orvo::setCurrentProject(nullptr);
  const auto recompositesOfCommit = [this]() {
    const uint64_t before = orvo::layerRecompositeCount();
    editor->commitHistory(false, false);
    return orvo::layerRecompositeCount() - before;
  };
  EXPECT_EQ(recompositesOfCommit(), 2u) << "the new project's object recorded";
  EXPECT_FALSE(orvo::layerProjectUpdatesPending());
  EXPECT_EQ(recompositesOfCommit(), 0u) << "nothing changed";
  scene->findObjectById(projectUid)->name = "R";
  EXPECT_EQ(recompositesOfCommit(), 2u) << "a rename recorded";
}

// A camera moved out of its group, by a reparent or by deleting the group (the main camera is
// rescued to the group's parent), keeps its world place; an undo and a redo do as well, though
// the camera's placement is kept by the camera history and the reparent by the scene's.
//
//   Scene ── Rig (x = 10) ── Cam (local 1, 2, 3: world 11, 2, 3)
TEST(EditorUndoReparent, ACameraKeepsItsWorldPlaceThroughUndoAndRedo) {
  for (const bool viaDelete : {false, true}) {
    SCOPED_TRACE(viaDelete ? "delete the group" : "reparent to the root");
    orvo::Editor editor;
    editor.setScene(SmartReference<orvo::Scene>(new orvo::Scene(true)));
    editor.createHistories();
    orvo::Scene* scene = editor.getScene();
    SmartReference<orvo::SceneObject> rig(new orvo::GroupSceneObject(scene));
    rig->name = "Rig";
    scene->addObject(rig);
    orvo::matrix place = orvo::matrix::identity();
    place.m[12] = 10.0f;
    rig->setLocalTransform(place);
    SmartReference<orvo::SceneObject> cam;
    if (viaDelete) {
      cam = scene->mainCamera;
    } else {
      cam = new orvo::CameraSceneObject(scene);
      cam->name = "Cam";
    }
    rig->addChild(cam, false);
    orvo::matrix local = orvo::matrix::identity();
    local.m[12] = 1.0f;
    local.m[13] = 2.0f;
    local.m[14] = 3.0f;
    cam->setLocalTransform(local);
    const uint64_t camUid = cam->uid, rigUid = rig->uid;
    editor.resetHistory();
    cam = nullptr;
    rig = nullptr;
    auto camera = [&] { return scene->findObjectById(camUid); };
    auto expectAt = [&](float p_x, uint64_t p_parent, const char* p_when) {
      SCOPED_TRACE(p_when);
      orvo::SceneObject* c = camera();
      ASSERT_NE(c, nullptr);
      ASSERT_NE(c->getParent(), nullptr);
      EXPECT_EQ(c->getParent()->uid, p_parent);
      const orvo::matrix world = c->getWorldTransform();
      EXPECT_NEAR(world.m[12], p_x, 1e-5f);
      EXPECT_NEAR(world.m[13], 2.0f, 1e-5f);
      EXPECT_NEAR(world.m[14], 3.0f, 1e-5f);
    };
    expectAt(11.0f, rigUid, "before");
    orvo::SceneOutline outline(*scene);
    if (viaDelete) {
      outline.selectObject(scene->findObjectById(rigUid), false, false);
      outline.deleteSelection();
    } else {
      outline.selectObject(camera(), false, false);
      ASSERT_TRUE(outline.moveRow(scene->getRoot(), camera(), 1000));
    }
    editor.commitHistory(false, false);
    orvo::discardEvents();
    const uint64_t rootUid = scene->getRoot()->uid;
    expectAt(11.0f, rootUid, "moved");
    ASSERT_TRUE(editor.stepHistory(-1));
    expectAt(11.0f, rigUid, "undone");
    ASSERT_TRUE(editor.stepHistory(1));
    expectAt(11.0f, rootUid, "redone");
    ASSERT_TRUE(editor.stepHistory(-1));
    expectAt(11.0f, rigUid, "undone again");
    // The camera history steps from the placement the camera has now.
    editor.stepCameraHistory(-1);
    expectAt(11.0f, rigUid, "camera undone");
    editor.stepCameraHistory(1);
    expectAt(11.0f, rigUid, "camera redone");
    orvo::discardEvents();
  }
}

namespace {
orvo::Scene* g_viewCameras = nullptr;
}

// Undoing a change of the scene's units or scale gives the cameras (scene and view ones) their
// old lengths with the rest of the scene, and a redo the new ones again: their placements are
// kept by the camera history, which the main history's revert does not step.
//
//   Scene ── Cam (x = 100, orbit 50)      the view cameras' scene ── Top (y = 500, orbit 500)
TEST(EditorUndoUnits, CamerasFollowAUnitOrScaleChangeThroughUndoAndRedo) {
  orvo::Editor editor;
  editor.setScene(SmartReference<orvo::Scene>(new orvo::Scene(true)));
  editor.createHistories();
  orvo::Scene* scene = editor.getScene();
  SmartReference<orvo::CameraSceneObject> cam(new orvo::CameraSceneObject(scene));
  cam->name = "Cam";
  scene->addObject(SmartReference<orvo::SceneObject>(cam.get()));
  orvo::matrix place = orvo::matrix::identity();
  place.m[12] = 100.0f;
  cam->setLocalTransform(place);
  cam->orbitDistance = 50.0f;
  const uint64_t camUid = cam->uid;
  cam = nullptr;
  SmartReference<orvo::Scene> views(new orvo::Scene(false));
  SmartReference<orvo::CameraSceneObject> top(new orvo::CameraSceneObject(views.get()));
  top->name = "Top";
  views->addObject(SmartReference<orvo::SceneObject>(top.get()));
  place = orvo::matrix::identity();
  place.m[13] = 500.0f;
  top->setLocalTransform(place);
  top->orbitDistance = 500.0f;
  g_viewCameras = views.get();
  orvo::DocumentSceneObject::setViewCameraSceneSource([]() { return g_viewCameras; });
  editor.resetHistory();

  auto expectAt = [&](float p_length, const char* p_when) {
    SCOPED_TRACE(p_when);
    auto* c = dynamic_cast<orvo::CameraSceneObject*>(scene->findObjectById(camUid));
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->getWorldTransform().m[12], 100.0f * p_length, 1e-3f * p_length);
    EXPECT_NEAR(c->orbitDistance, 50.0f * p_length, 1e-3f * p_length);
    EXPECT_NEAR(top->getWorldTransform().m[13], 500.0f * p_length, 1e-3f * p_length);
    EXPECT_NEAR(top->orbitDistance, 500.0f * p_length, 1e-3f * p_length);
  };
  for (const bool viaScale : {false, true}) {
    SCOPED_TRACE(viaScale ? "scale 4" : "centimetres to metres");
    const float length = viaScale ? 4.0f : 0.01f;
    if (viaScale) {
      scene->document->scaleEdit = 4.0f;
      scene->document->changeScale();
    } else {
      scene->document->changeSceneUnits(2);
    }
    editor.commitHistory(false, false);
    orvo::discardEvents();
    expectAt(length, "changed");
    ASSERT_TRUE(editor.stepHistory(-1));
    expectAt(1.0f, "undone");
    ASSERT_TRUE(editor.stepHistory(1));
    expectAt(length, "redone");
    ASSERT_TRUE(editor.stepHistory(-1));
    expectAt(1.0f, "undone again");
    // The camera history steps from the placement the camera has now.
    editor.stepCameraHistory(-1);
    expectAt(1.0f, "camera undone");
    orvo::discardEvents();
  }
  orvo::DocumentSceneObject::setViewCameraSceneSource(nullptr);
  g_viewCameras = nullptr;
}

// A control edit that changes nothing (a button whose action finds everything as it was) records
// no step, and its undo label goes with that attempt: the next edit's step carries its own name.
// So does a camera moved by hand after a reparent that left the camera's placement alone.
TEST(EditorUndoNames, AnEditThatChangesNothingDoesNotNameTheNextStep) {
  orvo::Editor editor;
  editor.setScene(SmartReference<orvo::Scene>(new orvo::Scene(true)));
  editor.createHistories();
  orvo::Scene* scene = editor.getScene();
  SmartReference<orvo::SceneObject> lamp(new orvo::GroupSceneObject(scene));
  lamp->name = "Lamp";
  scene->addObject(lamp);
  editor.resetHistory();
  SmartReference<orvo::Button> idle(new orvo::Button());
  idle->setUndoLabel("Reset Exposure");
  SmartReference<orvo::Button> rename(new orvo::Button());
  rename->setUndoLabel("Rename Lamp");
  rename->clickCallback = [&](orvo::Button*) { lamp->name = "Lamp 2"; };
  const auto press = [](orvo::Button& r_button) {
    r_button.onMouseDown(orvo::Control::LEFT, 0.0f, 0.0f, orvo::Input());
    r_button.onMouseUp(orvo::Control::LEFT, 0.0f, 0.0f, orvo::Input());
  };
  press(*idle);
  EXPECT_FALSE(editor.commitHistory(false, false).scene);
  press(*rename);
  ASSERT_TRUE(editor.commitHistory(false, false).scene);
  EXPECT_EQ(editor.history->currentStepName(), "Rename Lamp");
  orvo::setCameraActionNameIfNone("Transform updated due to reparenting");
  EXPECT_FALSE(editor.commitHistory(false, false).cameras);
  orvo::matrix moved = orvo::matrix::identity();
  moved.m[12] = 4.0f;
  scene->mainCamera->setLocalTransform(moved);
  ASSERT_TRUE(editor.commitHistory(false, false).cameras);
  const std::vector<orvo::HistoryEntry> rows = editor.cameraHistory->getEntries();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back().name, "Unnamed Action") << "a camera moved with no name given";
}

// A value typed into a box and taken (Return down) whose interaction has not ended yet (Return
// still held, so no commit ran) when Ctrl+Z goes down: the undo takes back exactly that value,
// with or without an undo label, and the redo brings it back.
TEST(EditorUndoNames, AnUndoRightAfterATypedValueTakesBackThatValue) {
  for (const char* label : {"", "Rename Lamp"}) {
    SCOPED_TRACE(label);
    orvo::Editor editor;
    editor.setScene(SmartReference<orvo::Scene>(new orvo::Scene(true)));
    editor.createHistories();
    orvo::Scene* scene = editor.getScene();
    SmartReference<orvo::SceneObject> lamp(new orvo::GroupSceneObject(scene));
    lamp->name = "Lamp";
    const uint64_t uid = lamp->uid;
    scene->addObject(lamp);
    editor.resetHistory();
    lamp->name = "Lamp 2";
    orvo::setPendingActionName("Rename");
    ASSERT_TRUE(editor.commitHistory(false, false).scene);
    SmartReference<orvo::TextBox> box(new orvo::TextBox());
    box->setUndoLabel(label);
    box->trackStringLambda([scene, uid] { return scene->findObjectById(uid)->name; },
                           [scene, uid](std::string p_name) { scene->findObjectById(uid)->name = p_name; });
    box->setFocused(true);
    box->onTextInput("Lamp 3");
    box->setFocused(false);
    ASSERT_EQ(lamp->name, "Lamp 3");
    lamp = nullptr;
    ASSERT_TRUE(editor.stepHistory(-1));
    EXPECT_EQ(scene->findObjectById(uid)->name, "Lamp 2") << "only the typed value undone";
    ASSERT_TRUE(editor.stepHistory(1));
    EXPECT_EQ(scene->findObjectById(uid)->name, "Lamp 3") << "the redo brings it back";
    EXPECT_FALSE(orvo::controlEditPending());
    orvo::discardEvents();
  }
}

// A whole editor installs the painter's commit hook and the tool bar's leaving hook, then goes,
// and another editor is made. A finished stroke records its step in the new editor's history
// and a tool switch finishes the new editor's paint work, where both hooks ran on the editor
// that was gone.
TEST(EditorUndoHooks, PainterAndToolHooksReachTheEditorOfTheMoment) {
  {
    orvo::WholeEditor whole("kv_undohooks");
    if (!whole.ready()) GTEST_SKIP() << "no Vulkan device";
    ASSERT_TRUE(orvo::LayerPainter::state().commitHook);
    ASSERT_TRUE(orvo::ToolBar::toolLeavingHook);
  }
  orvo::Editor editor;
  editor.setScene(SmartReference<orvo::Scene>(new orvo::Scene(true)));
  editor.createHistories();
  orvo::Scene* scene = editor.getScene();
  editor.resetHistory();
  const int32_t before = editor.history->stepCount();
  SmartReference<orvo::SceneObject> lamp(new orvo::GroupSceneObject(scene));
  lamp->name = "Lamp";
  scene->addObject(lamp);
  ASSERT_TRUE(orvo::LayerPainter::state().commitHook);
  orvo::LayerPainter::state().commitHook("Paint");
  EXPECT_EQ(editor.history->stepCount(), before + 1);
  EXPECT_EQ(editor.history->currentStepName(), "Paint");
  ASSERT_TRUE(orvo::ToolBar::toolLeavingHook);
  orvo::ToolBar::toolLeavingHook();
  EXPECT_EQ(editor.history->stepCount(), before + 1) << "nothing painted, nothing recorded";
  orvo::discardEvents();
}

}  // namespace
