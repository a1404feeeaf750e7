// The editor's scene file commands on a whole editor (the headless desktop, the machine's Vulkan
// device): what an autosave opened again resolves its relative paths against.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/editor.h"
#include "core/path.h"
#include "import/externalmodelimport.h"
#include "scene/scene.h"
#include "wholeeditor.h"

namespace orvo {
namespace {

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

}  // namespace
}  // namespace orvo
