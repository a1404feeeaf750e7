// Library assets applied to the open scene on a whole editor: what the saved scene then names
// their files by.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/editor.h"
#include "app/libraryassetkinds.h"
#include "app/libraryload.h"
#include "core/path.h"
#include "core/preferences.h"
#include "import/externalmodelimport.h"
#include "library/librarynode.h"
#include "resource/resource.h"
#include "scene/scene.h"
#include "wholeeditor.h"

namespace orvo {
namespace {

// A one-pixel grey PNG.
const unsigned char kPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                              0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00,
                              0x00, 0x3a, 0x7e, 0x9b, 0x55, 0x00, 0x00, 0x00, 0x0a, 0x49, 0x44, 0x41, 0x54, 0x78,
                              0x9c, 0x63, 0x68, 0x00, 0x00, 0x00, 0x82, 0x00, 0x81, 0x77, 0xcd, 0x72, 0xb6, 0x00,
                              0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

const char* const kChair = R"(#usda 1.0
def Mesh "M" ( prepend apiSchemas = ["MaterialBindingAPI"] ) {
    point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
    int[] faceVertexCounts = [3]
    int[] faceVertexIndices = [0, 1, 2]
    rel material:binding = </Mat>
}
def Material "Mat" {
    token outputs:surface.connect = </Mat/S.outputs:surface>
    def Shader "S" {
        uniform token info:id = "UsdPreviewSurface"
        color3f inputs:diffuseColor.connect = </Mat/T.outputs:rgb>
    }
    def Shader "T" { uniform token info:id = "UsdUVTexture" asset inputs:file = @Resources/wood.png@ }
}
)";

std::string fileText(const std::string& p_path) {
  std::ifstream in(p_path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An objects asset of the user library loaded into a scene names its files by the library's
// macro, as a library material does: the saved scene finds them again after the user library
// moved, where it named them by the folder they had then.
TEST(LibraryLoad, AnObjectsAssetNamesItsFilesByTheLibraryMacro) {
  WholeEditor whole("kv_libraryload");
  if (!whole.ready()) GTEST_SKIP() << "no Vulkan device";
  Editor* editor = whole.editor;
  registerExternalModelLoader();
  const bool keptReferences = preferences().importModelsAsReferences;
  const char* const wood = "%ORVOUSERLIBRARY%/Objects/Chair/contents/Resources/wood.png";
  // Copied into the scene, the model's textures are named by the macro; kept as a reference, the
  // model is too.
  struct Case {
    bool references;
    const char* named;
  } cases[] = {{false, wood}, {true, "%ORVOUSERLIBRARY%/Objects/Chair/contents/Chair.usda"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.references);
    preferences().importModelsAsReferences = c.references;
    const std::string run = whole.folder + (c.references ? "/references" : "/copies");
    const std::string user = run + "/user", moved = run + "/moved", contents = user + "/Objects/Chair/contents/";
    ASSERT_TRUE(std::filesystem::create_directories(contents + "Resources"));
    std::ofstream(user + "/Objects/Chair/info.json") << R"({"name": "Chair"})";
    std::ofstream(contents + "Chair.usda") << kChair;
    std::ofstream(contents + "Resources/wood.png", std::ios::binary).write(reinterpret_cast<const char*>(kPng), sizeof kPng);
    if (!setPathMacro("ORVOUSERLIBRARY", user.c_str())) registerPathMacro("ORVOUSERLIBRARY", user.c_str());

    SmartReference<Library::Node> root(new Library::Node()), category(new Library::Node()), chair(new Library::Node());
    category->name = "Objects";
    chair->name = "Chair";
    chair->kind = kAssetObject;
    chair->extension = ".usda";
    chair->isUser = chair->installed = true;
    root->addChild(category);
    category->addChild(chair);
    editor->newScene(false);
    ASSERT_TRUE(loadLibraryEntry(chair.get()));
    const std::string scene = run + "/scenes/a.qxscene";
    std::filesystem::create_directories(run + "/scenes");
    ASSERT_TRUE(editor->saveScene(scene, SCENE_SAVE_NORMAL, true));
    const std::string text = fileText(scene);
    EXPECT_NE(text.find(c.named), std::string::npos);
    EXPECT_EQ(text.find(contents), std::string::npos) << "a file is named by the library's folder";

    // The user library moves (its folder preference changes); the scene opens with its texture.
    editor->newScene(false);
    evictUnusedResources(0);
    std::filesystem::rename(user, moved);
    setPathMacro("ORVOUSERLIBRARY", moved.c_str());
    ASSERT_TRUE(editor->loadScene(scene, SCENE_OPEN_NORMAL, false, true));
    EXPECT_NE(findResource(wood), nullptr);
    EXPECT_TRUE(isFileReadable(wood));
  }
  editor->newScene(false);
  setPathMacro("ORVOUSERLIBRARY", "");
  preferences().importModelsAsReferences = keptReferences;
}

}  // namespace
}  // namespace orvo
