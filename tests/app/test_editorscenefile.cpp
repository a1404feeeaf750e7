// The editor's scene file commands on a whole editor (the headless desktop, the machine's Vulkan
// device): what an autosave opened again resolves its relative paths against, and what a save
// under a new name leaves to undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/editor.h"
#include "core/actionnames.h"
#include "core/eventqueue.h"
#include "core/headlessmode.h"
#include "core/path.h"
#include "core/preferences.h"
#include "gui/desktop.h"
#include "gui/progresswindow.h"
#include "import/abcbuilder.h"
#include "import/externalmodelimport.h"
#include "layers/effect.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/paintersceneobject.h"
#include "mesh/mesh.h"
#include "render/light.h"
#include "resource/textureresource.h"
#include "scene/camerasceneobject.h"
#include "scene/externalsceneobject.h"
#include "scene/fourcc.h"
#include "scene/history.h"
#include "scene/lightsceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneoutline.h"
#include "scene/transformsceneobject.h"
#include "wholeeditor.h"

namespace orvo {
namespace {

// Opens proj/a.qxscene, renames the object FROM to TO as one undo step and saves the scene into
// proj/sub/b.qxscene, so that the history holds steps made before the scene moved folders.
void renameThenSaveIntoSub(Editor* p_editor, const std::string& p_project, const char* p_from, const char* p_to) {
  ASSERT_TRUE(p_editor->loadScene(p_project + "a.qxscene", SCENE_OPEN_NORMAL, false, true));
  SceneObject* object = p_editor->getScene()->findObjectByName(p_from);
  ASSERT_NE(object, nullptr);
  object->name = p_to;
  setPendingActionName("Rename");
  ASSERT_TRUE(p_editor->commitHistory(false, false).scene);
  ASSERT_TRUE(p_editor->saveScene(p_project + "sub/b.qxscene", SCENE_SAVE_NORMAL, true));
}

// An autosave's relative paths (models, textures, bake outputs) are relative to the folder of the
// scene it was made from. Recovered, the autosave is that scene again, and its paths name files
// there, also those of files missing meanwhile; opened as a file of its own, it is a scene of
// the autosave folder.
//
//   proj/a.qxscene          the scene, saved by the user
//   proj/models/tri.obj     its external model, stored as "models/tri.obj"
//   auto/a_001.qxscene      its autosave
TEST(EditorSceneFile, ARecoveredAutosaveResolvesItsPathsInItsScenesFolder) {
  WholeEditor whole("kv_editorscenefile");
  if (!whole.ready()) GTEST_SKIP() << "no Vulkan device";
  Editor* editor = whole.editor;
  const std::string project = whole.folder + "/proj/", autosaves = whole.folder + "/auto/";
  ASSERT_TRUE(std::filesystem::create_directories(project + "models") && std::filesystem::create_directories(autosaves));
  const std::string scene = project + "a.qxscene", autosave = autosaves + "a_001.qxscene";
  // As the program does at start: external models load through the model import.
  registerExternalModelLoader();
  const std::string model = project + "models/tri.obj";
  std::ofstream(model) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  ASSERT_TRUE(editor->saveScene(scene, SCENE_SAVE_NORMAL, true));
  ASSERT_TRUE(editor->importModel(model));
  ASSERT_TRUE(editor->saveScene(autosave, SCENE_SAVE_AUTOSAVE, true));
  EXPECT_EQ(getResourceFolder(), project) << "an autosave leaves the resource folder as it was";

  struct Case {
    int32_t mode;
    std::string filePath, resourceFolder;
  } cases[] = {{SCENE_OPEN_AUTOSAVE, scene, project}, {SCENE_OPEN_NORMAL, autosave, autosaves}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    editor->newScene(false);
    ASSERT_TRUE(editor->loadScene(autosave, c.mode, false, true));
    EXPECT_EQ(editor->getScene()->filePath, c.filePath);
    EXPECT_EQ(getResourceFolder(), c.resourceFolder);
  }

  // The model gone meanwhile: the recovered scene, saved where it came from, still names it.
  std::filesystem::rename(model, model + ".away");
  ASSERT_TRUE(editor->loadScene(autosave, SCENE_OPEN_AUTOSAVE, false, true));
  ASSERT_TRUE(editor->saveScene(scene, SCENE_SAVE_NORMAL, true));
  std::ifstream in(scene, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find("models/tri.obj"), std::string::npos);
  EXPECT_EQ(bytes.find(autosaves), std::string::npos) << "nothing points into the autosave folder";
  setResourceFolder("");
}

// A camera's placement and an object's collapsed row are kept by histories of their own, not
// by the scene's snapshots. Saved under a new name (the first save of a new scene is one), the
// scene keeps them: an object deleted before the save and brought back by an undo has them
// again, and a camera undo steps back past the save.
TEST(EditorSceneFile, ASaveUnderANewNameKeepsWhatUndoBringsBack) {
  WholeEditor whole("kv_editorscenefile");
  if (!whole.ready()) GTEST_SKIP() << "no Vulkan device";
  Editor* editor = whole.editor;
  Scene* scene = editor->getScene();
  // A collapsed group "Rig" holding the camera "Cam" at (4, 5, 6).
  SmartReference<SceneObject> rig(new GroupSceneObject(scene));
  rig->name = "Rig";
  SmartReference<SceneObject> cam(new CameraSceneObject(scene));
  cam->name = "Cam";
  scene->addObject(rig);
  rig->addChild(cam, false);
  auto placeAt = [](SceneObject& r_object, float p_x) {
    matrix m = matrix::identity();
    m.m[12] = p_x;
    m.m[13] = 5.0f;
    m.m[14] = 6.0f;
    r_object.setLocalTransform(m);
  };
  placeAt(*cam, 4.0f);
  rig->flags |= SOF_COLLAPSED;
  const uint64_t rigUid = rig->uid, camUid = cam->uid;
  setPendingActionName("Add Rig");
  editor->commitHistory(false, false);
  SceneOutline outline(*scene);
  outline.selectObject(rig.get(), false, false);
  outline.deleteSelection();
  editor->commitHistory(false, false);
  discardEvents();
  rig = nullptr;
  cam = nullptr;
  ASSERT_EQ(scene->findObjectById(camUid), nullptr);

  for (const char* name : {"/a.qxscene", "/b.qxscene"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(editor->saveScene(whole.folder + name, SCENE_SAVE_NORMAL, true));
    ASSERT_TRUE(editor->stepHistory(-1));
    ASSERT_EQ(editor->history->currentStepName(), "Add Rig");
    SceneObject* camera = scene->findObjectById(camUid);
    SceneObject* group = scene->findObjectById(rigUid);
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(group, nullptr);
    EXPECT_FLOAT_EQ(camera->transform.translation[0], 4.0f);
    EXPECT_FLOAT_EQ(camera->transform.translation[2], 6.0f);
    EXPECT_TRUE(group->flags & SOF_COLLAPSED);
    ASSERT_TRUE(editor->stepHistory(1));
    EXPECT_EQ(scene->findObjectById(camUid), nullptr);
  }

  // The camera moved after a save, saved under yet another name: a camera undo puts it back.
  ASSERT_TRUE(editor->stepHistory(-1));
  SceneObject* camera = scene->findObjectById(camUid);
  ASSERT_NE(camera, nullptr);
  placeAt(*camera, 9.0f);
  editor->commitHistory(false, false);
  ASSERT_TRUE(editor->saveScene(whole.folder + "/c.qxscene", SCENE_SAVE_NORMAL, true));
  EXPECT_TRUE(editor->stepCameraHistory(-1));
  EXPECT_FLOAT_EQ(camera->transform.translation[0], 4.0f);
}

// The undo steps of a scene hold its texture paths relative to the folder it was opened from.
// Saved into another folder and undone, the scene still finds its files: the light's gel and
// the external model are where they were, and a save names them there.
//
//   proj/a.qxscene        the scene with a light whose gel is proj/gel.tga, and the model
//   proj/tri.obj          proj/tri.obj, stored as "tri.obj"
//   proj/sub/b.qxscene    the same scene, saved there after an edit; the edit then undone
TEST(EditorSceneFile, AnUndoAfterASaveIntoAnotherFolderKeepsTheScenesFiles) {
  WholeEditor whole("kv_editorscenefile");
  if (!whole.ready()) GTEST_SKIP() << "no Vulkan device";
  Editor* editor = whole.editor;
  const std::string project = whole.folder + "/proj/";
  ASSERT_TRUE(std::filesystem::create_directories(project + "sub"));
  std::filesystem::copy_file("data/texture/white.tga", project + "gel.tga");
  registerExternalModelLoader();
  std::ofstream(project + "tri.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  {
    Scene* scene = editor->getScene();
    SmartReference<LightSceneObject> lamp(new LightSceneObject(scene));
    lamp->name = "Lamp";
    lamp->getLight()->gelTexture = getTextureResource((project + "gel.tga").c_str(), cpr::TextureDesc(), 0, true);
    ASSERT_TRUE(lamp->getLight()->gelTexture);
    scene->addObject(SmartReference<SceneObject>(lamp.get()));
    ASSERT_TRUE(editor->saveScene(project + "a.qxscene", SCENE_SAVE_NORMAL, true));
    ASSERT_TRUE(editor->importModel(project + "tri.obj"));
    ASSERT_TRUE(editor->saveScene(project + "a.qxscene", SCENE_SAVE_NORMAL, true));
  }
  ASSERT_NO_FATAL_FAILURE(renameThenSaveIntoSub(editor, project, "Lamp", "Lamp B"));
  Scene* scene = editor->getScene();

  for (int32_t delta : {-1, 1, -1}) {
    SCOPED_TRACE(delta);
    ASSERT_TRUE(editor->stepHistory(delta));
    auto* lamp = static_cast<LightSceneObject*>(scene->findObjectByName(delta < 0 ? "Lamp" : "Lamp B"));
    ASSERT_NE(lamp, nullptr);
    ASSERT_TRUE(lamp->getLight()->gelTexture);
    EXPECT_STREQ(lamp->getLight()->gelTexture->name(), (project + "gel.tga").c_str());
    auto* model = static_cast<ExternalSceneObject*>(scene->findObjectOfType(fourCC("EXTO")));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->path, "tri.obj");
  }
  ASSERT_TRUE(editor->saveScene(project + "sub/c.qxscene", SCENE_SAVE_NORMAL, true));
  std::ifstream in(project + "sub/c.qxscene", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find("fileFull \"" + project + "gel.tga\""), std::string::npos);
  EXPECT_NE(bytes.find(project + "tri.obj"), std::string::npos);

  // A model imported after that save ("../tri2.obj" beside the new file), undone and redone, is
  // still the model in proj/.
  std::ofstream(project + "tri2.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  ASSERT_TRUE(editor->importModel(project + "tri2.obj"));
  editor->commitHistory(false, false);
  ASSERT_TRUE(editor->stepHistory(-1));
  ASSERT_TRUE(editor->stepHistory(1));
  ASSERT_TRUE(editor->saveScene(project + "sub/d.qxscene", SCENE_SAVE_NORMAL, true));
  std::ifstream second(project + "sub/d.qxscene", std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(second)), std::istreambuf_iterator<char>());
  EXPECT_NE(saved.find(project + "tri2.obj"), std::string::npos);
  setResourceFolder("");
}

// An external model stored beside its scene ("tri.obj") is the same file after the scene was
// saved into another folder: a change of that file still makes the model out of date, and
// it reloads from there.
TEST(EditorSceneFile, AModelOfASceneSavedIntoAnotherFolderStillReloadsWhenItChanges) {
  WholeEditor whole("kv_editorscenefile");
  if (!whole.ready()) GTEST_SKIP() << "no Vulkan device";
  Editor* editor = whole.editor;
  const std::string project = whole.folder + "/proj/";
  ASSERT_TRUE(std::filesystem::create_directories(project + "sub"));
  registerExternalModelLoader();
  const std::string model = project + "tri.obj";
  std::ofstream(model) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  ASSERT_TRUE(editor->saveScene(project + "a.qxscene", SCENE_SAVE_NORMAL, true));
  ASSERT_TRUE(editor->importModel(model));
  ASSERT_TRUE(editor->saveScene(project + "a.qxscene", SCENE_SAVE_NORMAL, true));
  ASSERT_TRUE(editor->loadScene(project + "a.qxscene", SCENE_OPEN_NORMAL, false, true));
  ASSERT_TRUE(editor->saveScene(project + "sub/b.qxscene", SCENE_SAVE_NORMAL, true));
  auto* reference = static_cast<ExternalSceneObject*>(editor->getScene()->findObjectOfType(fourCC("EXTO")));
  ASSERT_NE(reference, nullptr);
  EXPECT_FALSE(reference->isOutOfDate());
  std::filesystem::last_write_time(model, std::filesystem::last_write_time(model) + std::chrono::seconds(60));
  EXPECT_TRUE(reference->isOutOfDate());
  EXPECT_TRUE(reference->reloadIfChanged());
  EXPECT_FALSE(reference->isOutOfDate());
  EXPECT_EQ(reference->getChildCount(), 1u);
  setResourceFolder("");
}

// A texture project's export folder typed relative to its scene file ("out/" beside
// proj/a.qxscene) names proj/out/ also in the undo steps made before the scene was saved into
// proj/sub/: an undo or redo there exports into proj/out/, not into proj/sub/out/, and a save
// after it names proj/out/ as the Save As left it. A folder given whole stays as it was given.
TEST(EditorSceneFile, AnUndoAfterASaveIntoAnotherFolderKeepsTheProjectsExportFolder) {
  WholeEditor whole("kv_editorsceneprojects");
  if (!whole.ready()) GTEST_SKIP() << "no Vulkan device";
  registerLayerObjectKinds();
  Editor* editor = whole.editor;
  const std::string project = whole.folder + "/proj/";
  ASSERT_TRUE(std::filesystem::create_directories(project + "sub"));
  {
    Scene* scene = editor->getScene();
    for (const char* name : {"P", "Q"}) {
      SmartReference<PainterSceneObject> object(new PainterSceneObject(scene, true));
      object->name = name;
      object->uid = scene->newUid();
      scene->addObject(SmartReference<SceneObject>(object.get()));
      ASSERT_NE(object->project(), nullptr);
      object->project()->exportPath = name[0] == 'P' ? "out/" : "/abs/out/";
    }
    ASSERT_TRUE(editor->saveScene(project + "a.qxscene", SCENE_SAVE_NORMAL, true));
  }
  ASSERT_NO_FATAL_FAILURE(renameThenSaveIntoSub(editor, project, "P", "P2"));
  Scene* scene = editor->getScene();

  for (int32_t delta : {-1, 1, -1}) {
    SCOPED_TRACE(delta);
    ASSERT_TRUE(editor->stepHistory(delta));
    auto* object = static_cast<PainterSceneObject*>(scene->findObjectByName(delta < 0 ? "P" : "P2"));
    auto* whole = static_cast<PainterSceneObject*>(scene->findObjectByName("Q"));
    ASSERT_TRUE(object && object->project() && whole && whole->project());
    EXPECT_EQ(object->project()->outputFolder(), project + "out/");
    EXPECT_EQ(object->project()->exportPath, "../out/");
    EXPECT_EQ(whole->project()->exportPath, "/abs/out/");
  }
  setResourceFolder("");
}

// A desktop whose progress windows are recorded by title and, when asked, report "Cancel" as
// pressed from the start.
class ProgressDesktop : public platform::HeadlessDesktop {
 public:
  struct Window : ProgressWindow {
    explicit Window(ProgressDesktop& r_owner) : owner(r_owner) {}
    void setProgress(float p_fraction) override { owner.lastFraction = p_fraction; }
    bool wasCancelled() const override { return owner.cancel; }
    ProgressDesktop& owner;
  };
  std::unique_ptr<ProgressWindow> createProgressWindow(const char* p_title, bool p_cancellable) override {
    titles.push_back(std::string(p_title) + (p_cancellable ? " (cancellable)" : ""));
    return std::make_unique<Window>(*this);
  }
  std::vector<std::string> titles;
  bool cancel = false;
  float lastFraction = -1.0f;
};

// Opening a scene shows a cancellable "Loading Scene..." window the read reports to; "Cancel"
// stops the read, and the open scene stays as it was.
TEST(EditorSceneFile, OpeningASceneShowsACancellableProgressWindow) {
  WholeEditor whole("kv_editorsceneprogress");
  if (!whole.ready()) GTEST_SKIP() << "no Vulkan device";
  Editor* editor = whole.editor;
  const std::string first = whole.folder + "/first.qxscene", second = whole.folder + "/second.qxscene";
  ASSERT_TRUE(editor->saveScene(second, SCENE_SAVE_NORMAL, true));
  ASSERT_TRUE(editor->saveScene(first, SCENE_SAVE_NORMAL, true));

  Desktop* kept = getDesktop();
  const bool keptHeadless = isHeadlessMode();
  ProgressDesktop desktop;
  setDesktop(&desktop);
  setHeadlessMode(false);
  desktop.cancel = true;
  const bool cancelled = editor->loadScene(second, SCENE_OPEN_NORMAL, false, true);
  const std::string afterCancel = editor->getScene()->filePath;
  desktop.cancel = false;
  const bool opened = editor->loadScene(second, SCENE_OPEN_NORMAL, false, true);
  setHeadlessMode(keptHeadless);
  setDesktop(kept);

  EXPECT_FALSE(cancelled);
  EXPECT_EQ(afterCancel, first) << "a cancelled open keeps the open scene";
  EXPECT_TRUE(opened);
  EXPECT_EQ(editor->getScene()->filePath, second);
  ASSERT_GE(desktop.titles.size(), 2u);
  EXPECT_EQ(desktop.titles[0], "Loading Scene... (cancellable)");
  EXPECT_EQ(std::count(desktop.titles.begin(), desktop.titles.end(), "Loading Scene... (cancellable)"), 2);
  EXPECT_GT(desktop.lastFraction, 0.0f);
}

// A scene's texture projects are composited while it is opened, under a "Loading Texture
// Projects..." window, so that the first frame and a plugin's next call find their maps made; a
// scene without projects opens with no such window.
TEST(EditorSceneFile, OpeningASceneCompositesItsTextureProjects) {
  WholeEditor whole("kv_editorsceneprojects");
  if (!whole.ready()) GTEST_SKIP() << "no Vulkan device";
  // As the program does at start: project objects are read through the scene's factory.
  registerLayerObjectKinds();
  Editor* editor = whole.editor;
  Scene* scene = editor->getScene();
  const std::string plain = whole.folder + "/plain.qxscene", painted = whole.folder + "/painted.qxscene";
  ASSERT_TRUE(editor->saveScene(plain, SCENE_SAVE_NORMAL, true));
  SmartReference<PainterSceneObject> object(new PainterSceneObject(scene, true));
  object->name = "P";
  object->uid = scene->newUid();
  scene->addObject(SmartReference<SceneObject>(object.get()));
  ASSERT_NE(object->project(), nullptr);
  object->project()->insertAndSelect(object->project()->newEffectLayer(effectTag("FILL")));
  ASSERT_TRUE(editor->saveScene(painted, SCENE_SAVE_NORMAL, true));
  object = nullptr;

  Desktop* kept = getDesktop();
  const bool keptHeadless = isHeadlessMode();
  ProgressDesktop desktop;
  setDesktop(&desktop);
  setHeadlessMode(false);
  struct Case {
    std::string path;
    bool projects;
  } cases[] = {{painted, true}, {plain, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    desktop.titles.clear();
    const uint64_t before = layerRecompositeCount();
    ASSERT_TRUE(editor->loadScene(c.path, SCENE_OPEN_NORMAL, false, true));
    EXPECT_FALSE(layerProjectUpdatesPending()) << "nothing is left for the first frame";
    EXPECT_EQ(layerRecompositeCount() > before, c.projects);
    EXPECT_EQ(std::count(desktop.titles.begin(), desktop.titles.end(), "Loading Texture Projects..."),
              c.projects ? 1 : 0);
    EXPECT_EQ(desktop.titles.front(), "Loading Scene... (cancellable)");
  }
  setHeadlessMode(keptHeadless);
  setDesktop(kept);
}



// Every open file of the process whose path ends in p_name.
int openFilesNamed(const std::string& p_name) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    std::error_code readError;
    const std::string target = std::filesystem::read_symlink(entry.path(), readError).string();
    if (!readError && target.size() >= p_name.size() &&
        target.compare(target.size() - p_name.size(), p_name.size(), p_name) == 0)
      ++count;
  }
  return count;
}

// A point cache of one quad that moves +1 in x per second over samples at 0, 1 and 2 s, raised
// by p_y, written beside the path and moved over it as exporters do.
void writePointCache(const std::string& p_path, float p_y) {
  const std::vector<float> quad = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  std::vector<std::vector<float>> positions;
  for (int s = 0; s < 3; ++s) {
    std::vector<float> p = quad;
    for (int v = 0; v < 4; ++v) {
      p[size_t(v) * 3] += float(s);
      p[size_t(v) * 3 + 1] += p_y;
    }
    positions.push_back(p);
  }
  kvtest::AbcObject top;
  top.children.push_back(kvtest::polyMeshObject("q", positions, {{0, 1, 2, 3}}, {{4}}));
  const kvtest::AbcBytes bytes = kvtest::AbcWriter().write(top);
  const std::string written = p_path + ".part";
  std::ofstream(written, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  std::filesystem::rename(written, p_path);
}

// The lowest y of the scene's mesh at the timeline's frame.
float lowestPointAt(Editor& r_editor, uint32_t p_frame) {
  Scene& scene = *r_editor.getScene();
  scene.timeline.setCurrentFrame(p_frame);
  scene.animateToCurrentFrame();
  auto* object = static_cast<MeshSceneObject*>(scene.findObjectOfType(fourCC("MSHO")));
  if (!object || !object->mesh) return -1e9f;
  const Mesh& mesh = *object->mesh;
  float lowest = 1e9f;
  for (uint32_t v = 0; v < mesh.numVertices(); ++v)
    lowest = std::min(lowest, mesh.attribute(MESH_ATTR_POSITION)[v * mesh.components(MESH_ATTR_POSITION) + 1]);
  return lowest;
}


// The Alembic archives a scene reads its point caches from are closed with the scene: a new
// scene keeps none of them open, and a scene opened again after its cache was written anew
// plays the new cache, also with the automatic model reload off. A scene that fails to open
// gives back the open one, still playing its cache.
TEST(EditorSceneFile, OpeningOrMakingASceneClosesItsAlembicArchives) {
  WholeEditor whole("kv_editorscenealembic");
  if (!whole.ready()) GTEST_SKIP() << "no Vulkan device";
  Editor* editor = whole.editor;
  registerExternalModelLoader();
  const bool keptReload = preferences().autoModelReload, keptReferences = preferences().importModelsAsReferences;
  preferences().autoModelReload = false;
  preferences().importModelsAsReferences = true;
  const std::string cache = whole.folder + "/cache.abc", scene = whole.folder + "/cached.qxscene";
  writePointCache(cache, 0.0f);
  ASSERT_TRUE(editor->importModel(cache));
  ASSERT_FLOAT_EQ(lowestPointAt(*editor, 0), 0.0f);
  // One unit of the cache in scene units, from the quad's height at the start.
  auto* object = static_cast<MeshSceneObject*>(editor->getScene()->findObjectOfType(fourCC("MSHO")));
  ASSERT_TRUE(object && object->mesh);
  float unit = 0.0f;
  for (uint32_t v = 0; v < object->mesh->numVertices(); ++v)
    unit = std::max(unit, object->mesh->attribute(MESH_ATTR_POSITION)[v * object->mesh->components(MESH_ATTR_POSITION) + 1]);
  ASSERT_GT(unit, 0.0f);
  ASSERT_TRUE(editor->saveScene(scene, SCENE_SAVE_NORMAL, true));
  EXPECT_EQ(openFilesNamed("/cache.abc"), 1);

  editor->newScene(false);
  EXPECT_EQ(openFilesNamed("/cache.abc"), 0) << "a new scene keeps the archive open";

  writePointCache(cache, 5.0f);
  ASSERT_TRUE(editor->loadScene(scene, SCENE_OPEN_NORMAL, false, true));
  EXPECT_NEAR(lowestPointAt(*editor, 30), 5.0f * unit, 1e-4f) << "the scene plays the cache it was saved with";

  writePointCache(cache, 7.0f);
  ASSERT_TRUE(editor->loadScene(scene, SCENE_OPEN_NORMAL, false, true));
  EXPECT_NEAR(lowestPointAt(*editor, 15), 7.0f * unit, 1e-4f);

  // A scene file cut short: the open scene comes back from its undo step and plays its cache,
  // which the failed open had closed.
  std::ifstream in(scene, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string cut = whole.folder + "/cut.qxscene";
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  writePointCache(cache, 9.0f);
  EXPECT_FALSE(editor->loadScene(cut, SCENE_OPEN_NORMAL, false, true));
  ASSERT_EQ(editor->getScene()->filePath, scene);
  EXPECT_NEAR(lowestPointAt(*editor, 30), 9.0f * unit, 1e-4f);

  preferences().autoModelReload = keptReload;
  preferences().importModelsAsReferences = keptReferences;
}

}  // namespace
}  // namespace orvo
