// The editor's import, duplicate and reload on the shared device, with a scene viewport
// registered: the first meshes frame the viewport's camera and later imports leave it, an import
// stops playback at frame 0, a failed import leaves the pending label, the uid counter and the
// timeline, a duplicated sky becomes the visible one, a watched texture written twice is
// reloaded once, a reload with nothing changed posts nothing, objects a reload took out of the
// scene leave the selection. (Damaged object payloads: the scene's reader tests; names, labels,
// pastes and drops through kvtool: check_objects.py.) Seeded random runs of outline and
// object edits, each a step, are all undone back to the first scene and redone to the last.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/editor.h"
#include "app/sceneaddcommands.h"
#include "editor/materialpalette.h"
#include "editor/timelineeditor.h"
#include "anim/animatedproperty.h"
#include "anim/animatedpropertyset.h"
#include "core/actionnames.h"
#include "core/eventqueue.h"
#include "core/log.h"
#include "core/preferences.h"
#include "cpr/render.h"
#include "gpufixture.h"
#include "gui/fontsheets.h"
#include "gui/guidraw.h"
#include "gui/button.h"
#include "gui/windowregistry.h"
#include "import/externalmodelimport.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "gui/clipboard.h"
#include "material/materialcreate.h"
#include "resource/resource.h"
#include "resource/textureresource.h"
#include "resource/shadervariantset.h"
#include "scene/history.h"
#include "scene/scene.h"
#include "scene/sceneevents.h"
#include "scene/sceneoutline.h"
#include "scene/skyboxsceneobject.h"
#include "scene/submeshsceneobject.h"
#include "scene/camerasceneobject.h"
#include "scene/externalsceneobject.h"
#include "scene/transformsceneobject.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportscene.h"

namespace {

using orvo::SmartReference;

class EditorObjects : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    m_folder = std::filesystem::temp_directory_path() / ("editorobjects-" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_folder);
    m_prefs = orvo::preferences();
    editor = new orvo::Editor();
    editor->setScene(SmartReference<orvo::Scene>(new orvo::Scene(true)));
    editor->createHistories();
    scene = editor->getScene();
  }
  void TearDown() override {
    orvo::discardEvents();
    orvo::WindowRegistry::clearWindows();
    delete editor;
    orvo::viewportLink() = orvo::ViewportLink();
    orvo::ViewportScene::releaseCameraScene();
    // The controls' default font sheet.
    orvo::clearFontSheetCache();
    cpr::Render::finish(0);
    orvo::GUIDraw::shutdown();
    orvo::releaseAllResources();
    orvo::releaseAverager();
    orvo::preferences() = m_prefs;
    std::filesystem::remove_all(m_folder);
    GpuTest::TearDown();
  }
  // One box from (x, 0, 0) to (x + 1, 2, 3).
  std::string boxFile(const std::string& p_name, float p_x) {
    const std::string path = (m_folder / p_name).string();
    std::ofstream out(path);
    for (float x : {p_x, p_x + 1.0f})
      for (float y : {0.0f, 2.0f})
        for (float z : {0.0f, 3.0f}) out << "v " << x << " " << y << " " << z << "\n";
    out << "f 1 2 4 3\nf 5 7 8 6\nf 1 5 6 2\nf 3 4 8 7\nf 1 3 7 5\nf 2 6 8 4\n";
    return path;
  }
  // A 2 x 2 TGA of one grey value.
  std::string tgaFile(const std::string& p_name, uint8_t p_value) {
    const std::string path = (m_folder / p_name).string();
    std::ofstream out(path, std::ios::binary);
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 8};
    out.write(reinterpret_cast<const char*>(header), sizeof(header));
    for (int i = 0; i < 4; ++i) {
      const uint8_t pixel[4] = {p_value, p_value, p_value, 255};
      out.write(reinterpret_cast<const char*>(pixel), 4);
    }
    return path;
  }
  // The resource-change events posted since the last call.
  std::vector<SmartReference<orvo::EventResourceChange>> resourceEvents() {
    std::vector<SmartReference<orvo::EventResourceChange>> found;
    while (SmartReference<orvo::Event> event = orvo::takeEvent())
      if (auto* change = dynamic_cast<orvo::EventResourceChange*>(event.get())) found.emplace_back(change);
    return found;
  }
  bool eventOfType(bool p_resource) {
    bool found = false;
    while (SmartReference<orvo::Event> event = orvo::takeEvent())
      if (p_resource == (dynamic_cast<orvo::EventResourceChange*>(event.get()) != nullptr)) found = true;
    return found;
  }

  std::filesystem::path m_folder;
  orvo::Preferences m_prefs;
  orvo::Editor* editor = nullptr;
  orvo::Scene* scene = nullptr;
};

TEST_F(EditorObjects, FirstMeshesFrameTheViewportsAndLaterImportsLeaveThem) {
  orvo::preferences().importModelsAsReferences = false;
  SmartReference<orvo::ViewportScene> view(new orvo::ViewportScene());
  editor->registerWindow("viewport", SmartReference<orvo::Window>(view.get()));
  orvo::CameraSceneObject* camera = view->getCamera();
  ASSERT_NE(camera, nullptr);
  const orvo::matrix before = camera->getWorldTransform();
  scene->timeline.playing = true;
  scene->timeline.speed = 2.0f;
  scene->timeline.setCurrentFrame(40);

  ASSERT_TRUE(editor->importModel(boxFile("first.obj", 0.0f)));
  const orvo::matrix framed = camera->getWorldTransform();
  const float moved = std::fabs(framed.m[12] - before.m[12]) + std::fabs(framed.m[13] - before.m[13]) +
                      std::fabs(framed.m[14] - before.m[14]);
  EXPECT_GT(moved, 1e-3f) << "the first meshes are framed";
  // The framed camera looks at the box's centre from the distance that fits its diagonal.
  const float half = 0.5f * std::sqrt(1.0f + 4.0f + 9.0f) / std::sin(camera->view.fieldOfView * 0.5f * 3.14159265f / 180.0f);
  EXPECT_NEAR(camera->getOrbitDistance(), half, 1e-3f);
  EXPECT_FALSE(scene->timeline.playing);
  EXPECT_EQ(scene->timeline.frame, 0u);
  EXPECT_EQ(scene->timeline.speed, 1.0f);
  ASSERT_EQ(scene->selection.size(), 1u);
  EXPECT_EQ(scene->selection[0]->name, "first");

  ASSERT_TRUE(editor->importModel(boxFile("second.obj", 5.0f)));
  const orvo::matrix after = camera->getWorldTransform();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(after.m[i], framed.m[i]) << "element " << i;
}

TEST_F(EditorObjects, AFailedImportLeavesLabelCounterAndTimeline) {
  orvo::setPendingActionName("Earlier");
  scene->timeline.setCurrentFrame(12);
  const uint64_t counter = scene->uidCounter;
  const uint64_t generation = scene->generation;
  const std::string missing = (m_folder / "missing.obj").string();
  const std::string empty = (m_folder / "empty.obj").string();
  std::ofstream(empty) << "# nothing\n";
  for (const std::string& path : {missing, empty}) {
    EXPECT_FALSE(editor->importModel(path)) << path;
    EXPECT_EQ(orvo::pendingActionName(), "Earlier");
    EXPECT_EQ(scene->uidCounter, counter);
    EXPECT_EQ(scene->generation, generation);
    EXPECT_EQ(scene->timeline.frame, 12u);
    EXPECT_EQ(scene->root->getChildCount(), 3u);
  }
  orvo::setPendingActionName("");
}

TEST_F(EditorObjects, AStageOfScopedMeshesSaysWhyNothingCameIn) {
  orvo::preferences().importModelsAsReferences = false;
  const std::string stage = (m_folder / "scoped.usda").string();
  std::ofstream(stage) << "#usda 1.0\ndef Scope \"World\" {\n"
                          "  def Mesh \"A\" { point3f[] points = [(0,0,0), (1,0,0), (0,1,0)] int[] faceVertexCounts = [3]"
                          " int[] faceVertexIndices = [0, 1, 2] }\n"
                          "  def Xform \"G\" { def Mesh \"B\" {} }\n}\n";
  orvo::clearLastLogError();
  EXPECT_FALSE(editor->importModel(stage));
  // The status line shows the last error: the reader's reason, not a generic one after it.
  EXPECT_EQ(std::string(orvo::getLastLogError()),
            "nothing imported from " + stage + ": its 2 meshes sit under Scope /World, which is not imported");
  EXPECT_EQ(scene->root->getChildCount(), 3u);
  orvo::setPendingActionName("");
}

TEST_F(EditorObjects, ADuplicatedSkyBecomesTheVisibleOne) {
  orvo::SceneObject* sky = scene->findObjectOfType(orvo::fourCC("SKYO"));
  ASSERT_NE(sky, nullptr);
  ASSERT_FALSE(sky->isEffectivelyHidden());
  orvo::SceneOutline(*scene).selectObject(sky, false, false);
  const auto copies = editor->duplicateSelectedObjects();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_NE(copies[0]->uid, sky->uid);
  EXPECT_FALSE(copies[0]->isEffectivelyHidden());
  EXPECT_TRUE(sky->isEffectivelyHidden()) << "showing the copy hides the original";
  EXPECT_EQ(scene->root->getChild(3).get(), copies[0].get()) << "right after the original";
  orvo::setPendingActionName("");
}

// Copies of an object of an external model go beside the model, where its next reload keeps them:
// below it they were replaced by the file's objects.
//
//   Scene ─┬─ pasted copy
//          ├─ model (EXTO, moved to x = 3) ── model (mesh)
//          └─ duplicates
TEST_F(EditorObjects, CopiesOfAnExternalModelsObjectsGoBesideItAndOutliveItsReload) {
  orvo::preferences().importModelsAsReferences = true;
  orvo::registerExternalModelLoader();
  struct Uninstall {
    ~Uninstall() { orvo::setExternalModelLoader(nullptr); }
  } uninstall;
  ASSERT_TRUE(editor->importModel(boxFile("model.obj", 0.0f)));
  auto* model = static_cast<orvo::ExternalSceneObject*>(scene->findObjectOfType(orvo::fourCC("EXTO")));
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->getChildCount(), 1u);
  orvo::matrix moved = orvo::matrix::identity();
  moved.m[12] = 3.0f;
  model->setLocalTransform(moved);
  orvo::SceneObject* mesh = model->getChild(0).get();
  orvo::SceneOutline(*scene).selectObject(mesh, false, false);
  const auto duplicates = editor->duplicateSelectedObjects();
  ASSERT_EQ(duplicates.size(), 1u);
  const SmartReference<orvo::SceneObject> single = editor->duplicateObject(mesh);
  ASSERT_TRUE(single);
  orvo::SceneOutline(*scene).selectObject(mesh, false, false);
  ASSERT_EQ(editor->copySelectedObjects(), 1u);
  const auto pasted = editor->pasteObjects(mesh);
  ASSERT_EQ(pasted.size(), 1u);

  const std::vector<SmartReference<orvo::SceneObject>> copies = {duplicates[0], single, pasted[0]};
  ASSERT_TRUE(model->reload());
  EXPECT_EQ(model->getChildCount(), 1u);
  for (const SmartReference<orvo::SceneObject>& copy : copies) {
    SCOPED_TRACE(copy->name);
    EXPECT_EQ(copy->getParent(), scene->root.get());
  }
  // The duplicates stay where the original is seen.
  EXPECT_FLOAT_EQ(duplicates[0]->getWorldTransform().m[12], 3.0f);
  EXPECT_FLOAT_EQ(single->getWorldTransform().m[12], 3.0f);
  const auto& top = scene->root->getChildren();
  const auto at = [&](const orvo::SceneObject* p_object) {
    return std::find_if(top.begin(), top.end(), [&](const auto& c) { return c.get() == p_object; }) - top.begin();
  };
  EXPECT_EQ(at(pasted[0].get()) + 1, at(model));
  EXPECT_EQ(at(model) + 1, at(single.get()));
  EXPECT_EQ(at(single.get()) + 1, at(duplicates[0].get()));
  orvo::setPendingActionName("");
}

// Autokey keys a value typed into a field: Return commits it after the Timeline window's
// per-frame input of that pass, and the scene's per-frame update then takes the edited value as
// the one it last wrote, so the next pass saw nothing to key. The editor's update keys it first.
TEST_F(EditorObjects, AutokeyKeysAnEditMadeAfterTheTimelineWindowsInput) {
  SmartReference<orvo::SceneObject> group(new orvo::GroupSceneObject(scene));
  scene->addObject(group);
  orvo::AnimatedProperty* x = group->getPropertySet()->findAnimatedProperty("Translation X", nullptr, true);
  ASSERT_NE(x, nullptr);
  x->keys.setKeyFrame(0.0, 0, x->defaultKeyMode);
  x->keys.setKeyFrame(10.0, 100, x->defaultKeyMode);
  orvo::SceneOutline(*scene).selectObject(group.get(), false, false);
  scene->timeline.setCurrentFrame(50);
  editor->updateAnimation(0.0f);
  SmartReference<orvo::TimelineEditor> timeline(new orvo::TimelineEditor([this]() { return scene; }));
  SmartReference<orvo::Control> host(new orvo::Control());
  host->addChild(SmartReference<orvo::Control>(timeline.get()));
  orvo::WindowRegistry::registerWindow("timeline", SmartReference<orvo::Window>(timeline.get()));
  static_cast<orvo::Button*>(timeline->control("autokey"))->clickCallback(nullptr);
  ASSERT_TRUE(timeline->autoKey);
  scene->timeline.changed = false;
  editor->commitHistory(false, false);

  group->transform.translation[0] = 7.0f;  // as the Position X field writes it
  group->transform.getMatrix();
  group->propagateTransformChanged();
  editor->updateAnimation(0.0f);
  editor->updateAnimation(0.0f);
  ASSERT_EQ(x->keys.getKeyFrameCount(), 3u);
  EXPECT_EQ(x->keys.keys()[1].frame, 50u);
  EXPECT_DOUBLE_EQ(x->keys.keys()[1].value, 7.0);

  // Undone and redone, the keys are the step's: the values undo puts back are not keyed as edits.
  orvo::setPendingActionName("Modify Transform Settings");
  ASSERT_TRUE(editor->commitHistory(false, false).scene);
  ASSERT_TRUE(editor->stepHistory(-1));
  orvo::discardEvents();
  for (int pass = 0; pass < 3; ++pass) {
    scene->timeline.changed = false;  // as the Timeline window's tick leaves it
    editor->updateAnimation(0.0f);
  }
  orvo::SceneObject* undone = scene->root->getChild(scene->root->getChildCount() - 1).get();
  orvo::AnimatedProperty* ux = undone->getPropertySet()->findAnimatedProperty("Translation X", nullptr, true);
  ASSERT_NE(ux, nullptr);
  EXPECT_EQ(ux->keys.getKeyFrameCount(), 2u) << "undo leaves the keys before the edit";
  ASSERT_TRUE(editor->stepHistory(1));
  orvo::discardEvents();
  for (int pass = 0; pass < 3; ++pass) {
    scene->timeline.changed = false;
    editor->updateAnimation(0.0f);
  }
  undone = scene->root->getChild(scene->root->getChildCount() - 1).get();
  ux = undone->getPropertySet()->findAnimatedProperty("Translation X", nullptr, true);
  ASSERT_NE(ux, nullptr);
  EXPECT_EQ(ux->keys.getKeyFrameCount(), 3u);
  orvo::setPendingActionName("");
}

TEST_F(EditorObjects, AReloadWithNothingChangedPostsNothingAndCleansTheSelection) {
  orvo::preferences().autoTextureReload = true;
  orvo::preferences().autoModelReload = true;
  SmartReference<orvo::SceneObject> group(new orvo::GroupSceneObject(scene));
  scene->addObject(group);
  orvo::SceneOutline outline(*scene);
  outline.selectObject(scene->root.get(), false, false);
  outline.selectObject(group.get(), true, false);
  orvo::discardEvents();
  const uint64_t generation = scene->generation;
  editor->reloadUserExternals();
  EXPECT_FALSE(eventOfType(true));
  EXPECT_EQ(scene->generation, generation);
  EXPECT_EQ(scene->selection.size(), 2u);

  // Taken out of the scene meanwhile: it leaves the selection, the root stays.
  scene->root->removeChild(group.get());
  editor->reloadUserExternals();
  ASSERT_EQ(scene->selection.size(), 1u);
  EXPECT_EQ(scene->selection[0].get(), scene->root.get());
}

TEST_F(EditorObjects, AWatchedTextureWrittenTwiceIsReloadedOnceAndNamedInTheEvent) {
  orvo::preferences().autoTextureReload = true;
  orvo::preferences().autoModelReload = false;
  cpr::TextureDesc desc;
  const std::string path = tgaFile("fade.tga", 100);
  SmartReference<orvo::TextureResource> texture =
      orvo::getTextureResource(path.c_str(), desc, orvo::TEXTURE_FLAG_WATCH, true);
  ASSERT_TRUE(texture);
  orvo::discardEvents();
  editor->reloadUserExternals();
  EXPECT_TRUE(resourceEvents().empty()) << "nothing changed";

  tgaFile("fade.tga", 150);
  tgaFile("fade.tga", 200);
  const uint64_t generation = scene->generation;
  editor->reloadUserExternals();
  auto events = resourceEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0]->texturesChanged);
  EXPECT_FALSE(events[0]->modelsChanged);
  EXPECT_EQ(events[0]->paths, std::vector<std::string>{path});
  EXPECT_EQ(editor->lastReload.textures, 1u);
  EXPECT_EQ(scene->generation, generation + 1);
  editor->reloadUserExternals();
  EXPECT_TRUE(resourceEvents().empty()) << "the second call finds the stored time";

  // Texture reload off: the changed file is not looked at.
  orvo::preferences().autoTextureReload = false;
  const uint64_t stored = texture->fileTime();
  tgaFile("fade.tga", 30);
  editor->reloadUserExternals();
  EXPECT_TRUE(resourceEvents().empty());
  EXPECT_EQ(texture->fileTime(), stored);
  EXPECT_EQ(editor->lastReload.textures, 0u);
}

// What a user sees of a scene: per object in tree order its depth, kind, uid, name, flags,
// transform values, world matrix (to 1e-3, cameras are placed by their own history) and material.
std::string describeScene(orvo::Scene& r_scene) {
  std::ostringstream text;
  const orvo::Function<void(orvo::SceneObject*, int)> visit = [&](orvo::SceneObject* p_object, int p_depth) {
    const uint32_t code = p_object->getTypeCode();
    text << p_depth << ' ' << std::string(reinterpret_cast<const char*>(&code), 4) << ' ' << p_object->uid << ' '
         << p_object->name << " flags=" << std::hex << (p_object->flags & ~uint32_t(orvo::SOF_COLLAPSED)) << std::dec;
    if (code != orvo::fourCC("CAMO")) {
      const orvo::XForm& x = p_object->transform;
      for (const float* values : {x.translation, x.rotation, x.scale, x.pivot})
        for (int i = 0; i < 3; ++i) text << ' ' << values[i];
    }
    text << " |";
    char number[32];
    for (float value : p_object->getWorldTransform().m) {
      std::snprintf(number, sizeof(number), "%.3f", double(std::round(value * 1000.0f) / 1000.0f) + 0.0);
      text << ' ' << (std::strcmp(number, "-0.000") == 0 ? "0.000" : number);
    }
    if (auto* sub = dynamic_cast<orvo::SubMeshSceneObject*>(p_object))
      text << " mat=" << (sub->getMaterial() && sub->getMaterial()->name() ? sub->getMaterial()->name() : "none");
    text << '\n';
    for (const SmartReference<orvo::SceneObject>& child : p_object->getChildren()) visit(child.get(), p_depth + 1);
  };
  visit(r_scene.getRoot(), 0);
  return text.str();
}

// One random edit: its kind and the numbers that choose its object, target and values.
struct RandomEdit {
  uint32_t kind, object, other, value;
};

//   Scene ── Main Camera, Render, ... ── box (mesh) ── its sub-mesh
//   then random edits: add a group, light or camera; delete, duplicate, reparent, rename,
//   move / turn / scale, give an object's sub-meshes one of two materials, show or hide, lock
//   or unlock, copy and paste, group; each committed as one step. Returns what went wrong,
//   empty when everything undid and redid.
std::string undoAndRedoEdits(orvo::Editor& r_editor, const std::string& p_box, const std::vector<RandomEdit>& p_edits) {
  r_editor.newScene(false);
  orvo::Scene* scene = r_editor.getScene();
  if (!r_editor.importModel(p_box)) return "the box did not import";
  // The new scene's own materials, as the palette makes them.
  SmartReference<orvo::MaterialResource> materials[2] = {orvo::createMaterial("Red", nullptr, true),
                                                         orvo::createMaterial("Blue", nullptr, true)};
  r_editor.resetHistory();
  orvo::discardEvents();
  const std::string first = describeScene(*scene);
  auto objects = [&] {
    std::vector<orvo::SceneObject*> found;
    const orvo::Function<void(orvo::SceneObject*)> visit = [&](orvo::SceneObject* p_object) {
      if (p_object != scene->getRoot()) found.push_back(p_object);
      for (const SmartReference<orvo::SceneObject>& child : p_object->getChildren()) visit(child.get());
    };
    visit(scene->getRoot());
    return found;
  };
  int32_t steps = 0;
  int op = 0;
  for (const RandomEdit& edit : p_edits) {
    ++op;
    std::vector<orvo::SceneObject*> all = objects();
    orvo::SceneObject* target = all[edit.object % all.size()];
    orvo::SceneOutline outline(*scene);
    // A sky's placement is its rotation about the vertical alone, posed again at every frame:
    // it is not given another parent.
    const bool sky = target->getTypeCode() == orvo::fourCC("SKYO");
    switch (edit.kind % 12) {
      case 8:
        outline.setRowVisible(target, edit.value % 2 == 0);
        break;
      case 9:
        outline.setRowLocked(target, edit.value % 2 == 0);
        break;
      case 10:
        if (sky) break;
        outline.selectObject(target, false, false);
        r_editor.copySelectedObjects();
        r_editor.pasteObjects(all[edit.other % all.size()]);
        break;
      case 11:
        if (sky || all[edit.other % all.size()]->getTypeCode() == orvo::fourCC("SKYO")) break;
        outline.selectObject(target, false, false);
        if (edit.other % 2) outline.selectObject(all[edit.other % all.size()], true, false);
        orvo::addGroupObject(r_editor);
        break;
      case 0:
        if (edit.value % 3 == 0) orvo::addGroupObject(r_editor);
        else if (edit.value % 3 == 1) orvo::addLightObject(r_editor, 2);
        else orvo::addCameraObject(r_editor);
        break;
      case 1:
        outline.selectObject(target, false, false);
        outline.deleteSelection();
        break;
      case 2:
        outline.selectObject(target, false, false);
        r_editor.duplicateSelectedObjects();
        break;
      case 3: {
        orvo::SceneObject* parent = edit.value % 4 == 0 ? scene->getRoot() : all[edit.other % all.size()];
        // As the tree control drops a drag: sub-meshes stay with their mesh.
        if (sky || (target->flags & orvo::SOF_NOT_DRAGGABLE) ||
            ((target->flags & orvo::SOF_FIXED_PARENT) && parent != target->getParent()))
          break;
        outline.selectObject(target, false, false);
        outline.moveRow(parent, target, edit.value % 3);
        break;
      }
      case 4: {
        char name[16];
        std::snprintf(name, sizeof(name), "N%d", op);
        outline.renameRow(target, name);
        break;
      }
      case 5:
      case 6: {
        if (!(target->flags & orvo::SOF_TRANSFORMABLE) || target->getTypeCode() == orvo::fourCC("CAMO")) break;
        orvo::XForm& x = target->transform;
        float* values = edit.kind % 12 == 5 ? x.translation : edit.other % 2 ? x.rotation : x.scale;
        values[edit.other % 3] = float(int32_t(edit.value % 9) - 4) * 0.5f + 0.25f;
        static_cast<orvo::TransformSceneObject*>(target)->transformValuesEdited();
        break;
      }
      default:
        orvo::applyMaterialToObject(target, materials[edit.value % 2].get());
        break;
    }
    r_editor.dispatchEvents();
    if (r_editor.commitHistory(false, false).scene) ++steps;
    orvo::discardEvents();
  }
  const std::string last = describeScene(*scene);
  if (r_editor.history->currentIndex() != steps) return "steps recorded: " + std::to_string(steps);
  while (r_editor.stepHistory(-1)) orvo::discardEvents();
  const std::string undone = describeScene(*scene);
  if (undone != first) return "undone:\n" + undone + "first:\n" + first;
  while (r_editor.stepHistory(1)) orvo::discardEvents();
  const std::string redone = describeScene(*scene);
  if (redone != last) return "redone:\n" + redone + "last:\n" + last;
  return std::string();
}

TEST_F(EditorObjects, RandomEditsUndoToTheFirstSceneAndRedoToTheLast) {
  orvo::preferences().importModelsAsReferences = false;
  const std::string box = boxFile("box.obj", 0.0f);
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::vector<RandomEdit> edits(30);
    for (RandomEdit& edit : edits) edit = RandomEdit{uint32_t(random()), uint32_t(random()), uint32_t(random()),
                                                     uint32_t(random())};
    std::string fault = undoAndRedoEdits(*editor, box, edits);
    if (fault.empty()) continue;
    // The shortest run that still goes wrong, for the message.
    for (size_t i = edits.size(); i-- > 0;) {
      std::vector<RandomEdit> shorter;
      for (size_t j = 0; j < edits.size(); ++j)
        if (j != i) shorter.push_back(edits[j]);
      if (!undoAndRedoEdits(*editor, box, shorter).empty()) edits = shorter;
    }
    std::string listed;
    for (const RandomEdit& edit : edits)
      listed.append("{").append(std::to_string(edit.kind % 12)).append(", ").append(std::to_string(edit.object))
          .append(", ").append(std::to_string(edit.other)).append(", ").append(std::to_string(edit.value)).append("} ");
    ADD_FAILURE() << undoAndRedoEdits(*editor, box, edits) << "edits: " << listed;
    break;
  }
}

}  // namespace
