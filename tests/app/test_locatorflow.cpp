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
#include "core/path.h"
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
