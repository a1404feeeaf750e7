// The editor's import, duplicate and reload on the shared device, with a scene viewport
// registered: the first meshes frame the viewport's camera and later imports leave it, an import
// stops playback at frame 0, a failed import leaves the pending label, the uid counter and the
// timeline, a duplicated sky becomes the visible one, a watched texture written twice is
// reloaded once, a reload with nothing changed posts nothing, objects a reload took out of the
// scene leave the selection. (Damaged object payloads: the scene's reader tests; names, labels,
// pastes and drops through kvtool: check_objects.py.)
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/editor.h"
#include "core/actionnames.h"
#include "core/eventqueue.h"
#include "core/log.h"
#include "core/preferences.h"
#include "cpr/render.h"
#include "gpufixture.h"
#include "gui/fontsheets.h"
#include "gui/guidraw.h"
#include "gui/windowregistry.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "gui/clipboard.h"
#include "material/materialcreate.h"
#include "resource/resource.h"
#include "resource/textureresource.h"
#include "resource/shadervariantset.h"
#include "scene/scene.h"
#include "scene/sceneevents.h"
#include "scene/sceneoutline.h"
#include "scene/skyboxsceneobject.h"
#include "scene/camerasceneobject.h"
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

}  // namespace
