// The scene-open command's resource locator on a whole editor (the headless desktop, the
// machine's Vulkan device): shown as the modal window with the scene-open command's actions;
// Cancel starts a new scene, Continue with a resolved file reads
// the scene again; either way the missing list is emptied and the next pass hides the window.
#include <gtest/gtest.h>


#include <filesystem>
#include <fstream>
#include <string>

#include "app/editor.h"
#include "app/resourcelocatorwindow.h"
#include "app/resourcerow.h"
#include "app/resourcetable.h"
#include "gui/button.h"
#include "gui/progressbar.h"
#include "gui/text.h"
#include "library/library.h"
#include "core/preferences.h"
#include "core/eventqueue.h"
#include "core/missingfiles.h"
#include "core/log.h"
#include "core/path.h"
#include "resource/textureresource.h"
#include "scene/lightsceneobject.h"
#include "gui/guiroot.h"
#include "gui/uiframe.h"
#include "scene/scene.h"
#include "wholeeditor.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

MissingFile missing(const std::string& p_path, const std::string& p_replacement = "") {
  MissingFile entry;
  entry.storedPath = p_path;
  entry.replacement = p_replacement;
  return entry;
}

TEST(LocatorFlow, CancelStartsANewSceneAndContinueReadsTheSceneAgain) {
  WholeEditor whole("kv_locatorflow");
  if (!whole.ready()) GTEST_SKIP() << "no Vulkan device";
  Editor* editor = whole.editor;
  const std::string& folder = whole.folder;
  {
    const std::string scene = folder + "/a.qxscene";
    ASSERT_TRUE(editor->saveScene(scene, SCENE_SAVE_NORMAL, true));
    editor->newScene(false);
    ResourceLocatorWindow* locator = getResourceLocator();
    ASSERT_NE(locator, nullptr);

    // Cancel: a new scene, the list emptied, the window hidden on the next pass.
    missingFiles() = {missing(folder + "/gone/a.png")};
    ASSERT_TRUE(editor->showResourceLocatorFor(scene, SCENE_OPEN_NORMAL, true, folder));
    EXPECT_TRUE(locator->isActive());
    EXPECT_TRUE(UIFrame::isWindowVisible("resourcelocator"));
    ASSERT_EQ(locator->getTable()->rows().size(), 1u);
    // Modal: the main frame takes no input while the locator is open.
    GUIRoot* mainRoot = editor->getMainFrame()->getRoot();
    EXPECT_FALSE(mainRoot->isEnabled());
    locator->cancel();
    EXPECT_FALSE(locator->isActive());
    EXPECT_TRUE(missingFiles().empty());
    EXPECT_TRUE(editor->getScene()->filePath.empty());
    EXPECT_TRUE(editor->closeResourceLocatorPending);
    editor->hideResourceLocator();
    EXPECT_FALSE(UIFrame::isWindowVisible("resourcelocator"));
    EXPECT_FALSE(editor->closeResourceLocatorPending);

    // Continue with one file resolved: the scene is read again and its path taken.
    missingFiles() = {missing(folder + "/gone/a.png", folder + "/a.png"), missing(folder + "/gone/b.png")};
    ASSERT_TRUE(editor->showResourceLocatorFor(scene, SCENE_OPEN_NORMAL, true, folder));
    EXPECT_EQ(std::string(locator->getContinueButton()->getText()), "Continue (Skip 1 Files)");
    EXPECT_FALSE(mainRoot->isEnabled());
    locator->continueScene();
    EXPECT_TRUE(mainRoot->isEnabled());
    EXPECT_EQ(editor->getScene()->filePath, scene);
    EXPECT_TRUE(missingFiles().empty());
    editor->hideResourceLocator();
    EXPECT_FALSE(UIFrame::isWindowVisible("resourcelocator"));
  }
}

// A replacement picked that is no image (a text file): Continue reads the scene again, and what
// that read could not load stays the last error for the status bar, where it was cleared with
// the first read's errors that the locator answered, as if the file had been taken.
TEST(LocatorFlow, ContinueKeepsTheSecondReadsError) {
  WholeEditor whole("kv_locatorerror");
  if (!whole.ready()) GTEST_SKIP() << "no Vulkan device";
  Editor* editor = whole.editor;
  const std::string& folder = whole.folder;
  {
    // A 1 x 1 uncompressed 24-bit TGA.
    const std::string gel = folder + "/gel.tga";
    {
      const unsigned char tga[21] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 0, 0, 255};
      std::ofstream(gel, std::ios::binary).write(reinterpret_cast<const char*>(tga), sizeof(tga));
    }
    Scene* scene = editor->getScene();
    SmartReference<LightSceneObject> light(new LightSceneObject(scene));
    light->uid = scene->newUid();
    scene->addObject(light);
    light->getLight()->gelTexture = getTextureResource(gel.c_str(), cpr::TextureDesc(), 0, false);
    ASSERT_TRUE(light->getLight()->gelTexture);
    light = nullptr;
    const std::string path = folder + "/g.qxscene";
    ASSERT_TRUE(editor->saveScene(path, SCENE_SAVE_NORMAL, true));
    editor->newScene(false);
    fs::remove(gel);
    ASSERT_TRUE(editor->loadScene(path, SCENE_OPEN_NORMAL, true, true));
    ResourceLocatorWindow* locator = getResourceLocator();
    ASSERT_TRUE(locator && locator->isActive());
    ASSERT_EQ(missingFiles().size(), 1u);
    const std::string notes = folder + "/notes.txt";
    { std::ofstream(notes) << "not an image"; }
    missingFiles()[0].replacement = notes;
    locator->continueScene();
    EXPECT_EQ(editor->getScene()->filePath, path);
    EXPECT_NE(std::string(getLastLogError()).find(notes), std::string::npos) << getLastLogError();
    editor->hideResourceLocator();
  }
}

// Library rows: an asset the library knows is "Downloadable" and downloads through the library
// (Continue disabled meanwhile); one it does not know is "Unavailable" and browses. Without a
// server the download fails, and the row is downloadable again, not "Downloaded".
TEST(LocatorFlow, LibraryRowsDownloadThroughTheLibrary) {
  WholeEditor whole("kv_locatorlib");
  if (!whole.ready()) GTEST_SKIP() << "no Vulkan device";
  Editor* editor = whole.editor;
  const std::string& folder = whole.folder;
  {
    preferences().libraryLocalPath = folder + "/library";
    preferences().libraryUserPath = folder + "/userlibrary";
    fs::create_directories(folder + "/userlibrary");
    // A cached index is used only when the server confirms it; without a server the tree is
    // the folders alone, so the known asset is one left half-installed on disk.
    fs::create_directories(folder + "/library/Materials/Steel/contents");
    { std::ofstream(folder + "/library/Materials/Steel/info.json") << R"({"name": "Steel", "type": "material"})"; }
    editor->startLibrary();
    ASSERT_TRUE(editor->library && editor->library->findAsset("%RUDIDIDUVEV%/Materials/Steel"));
    fs::remove(folder + "/library/Materials/Steel/info.json");
    const std::string scene = folder + "/a.qxscene";
    ASSERT_TRUE(editor->saveScene(scene, SCENE_SAVE_NORMAL, true));
    ResourceLocatorWindow* locator = getResourceLocator();
    ASSERT_NE(locator, nullptr);

    MissingFile known = missing("%RUDIDIDUVEV%/Materials/Steel");
    known.library = true;
    MissingFile unknown = missing("%RUDIDIDUVEV%/Materials/Gone");
    unknown.library = true;
    missingFiles() = {known, unknown};
    ASSERT_TRUE(editor->showResourceLocatorFor(scene, SCENE_OPEN_NORMAL, true, folder));
    ASSERT_EQ(locator->getTable()->rows().size(), 2u);
    ResourceRow* steel = locator->getTable()->rows()[0].get();
    ResourceRow* gone = locator->getTable()->rows()[1].get();
    EXPECT_STREQ(steel->getStatusText()->getText(), "Downloadable");
    EXPECT_STREQ(gone->getStatusText()->getText(), "Unavailable");
    EXPECT_TRUE(steel->isDownloadable());
    EXPECT_FALSE(gone->isDownloadable());

    locator->downloadAll();
    EXPECT_EQ(pendingLocatorDownloads, 1);
    EXPECT_FALSE(locator->getContinueButton()->isEnabled());
    EXPECT_STREQ(steel->getStatusText()->getText(), "Downloading...");
    EXPECT_FALSE(steel->getProgressBar()->isHidden());
    editor->library->reset();
    EXPECT_EQ(pendingLocatorDownloads, 0);
    EXPECT_TRUE(locator->getContinueButton()->isEnabled());
    EXPECT_STREQ(steel->getStatusText()->getText(), "Downloadable");
    EXPECT_FALSE(missingFiles()[0].downloaded);
    locator->cancel();
    editor->hideResourceLocator();
  }
}

}  // namespace
}  // namespace orvo
