// The editor's workspaces on the headless desktop: the material window's item size saved and
// restored (clamped), the main window's saved placement applied by the first application only,
// and showing, hiding and focusing named windows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/editor.h"
#include "core/preferences.h"
#include "editor/materialwindow.h"
#include "gui/desktop.h"
#include "core/framelayout.h"
#include "gui/guidraw.h"
#include "gui/uiframe.h"
#include "gui/window.h"
#include "headlessdesktop/headlessdesktop.h"

namespace {

using orvo::SmartReference;

class EditorWorkspaces : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = std::filesystem::temp_directory_path() /
               ("editorworkspaces-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder);
    ::setenv("XDG_DATA_HOME", m_folder.c_str(), 1);
    m_prefs = orvo::preferences();
    orvo::setDesktop(&m_desktop);
    editor = new orvo::Editor();
    material = new orvo::MaterialWindow();
    editor->registerWindow("material", SmartReference<orvo::Window>(material.get()));
  }
  void TearDown() override {
    material = nullptr;
    delete editor;
    orvo::UIFrame::destroyAllFrames();
    orvo::setDesktop(nullptr);
    orvo::GUIDraw::shutdown();
    orvo::preferences() = m_prefs;
    std::filesystem::remove_all(m_folder);
  }
  // A request run as the next update runs it, with the frame bookkeeping of a pass.
  void apply(const std::string& p_name) {
    editor->requestApplyWorkspace(p_name);
    editor->update();
    orvo::UIFrame::updateFrames();
  }

  platform::HeadlessDesktop m_desktop;
  std::filesystem::path m_folder;
  orvo::Preferences m_prefs;
  orvo::Editor* editor = nullptr;
  SmartReference<orvo::MaterialWindow> material;
};

TEST_F(EditorWorkspaces, MaterialItemSizeIsSavedAndRestoredWithinItsSteps) {
  for (const auto& [stored, shown] : {std::pair{3, 3}, std::pair{9, 3}, std::pair{-4, 0}}) {
    orvo::FrameLayout layout;
    layout.setDefault();
    layout.materialItemSize = stored;
    ASSERT_TRUE(layout.save("Sizes"));
    apply("Sizes");
    EXPECT_EQ(material->getItemSize(), shown) << stored;
    editor->saveWorkspace("Saved");
    orvo::FrameLayout saved;
    ASSERT_TRUE(saved.load("Saved"));
    EXPECT_EQ(saved.materialItemSize, shown);
    EXPECT_EQ(saved.materialWindowId, "material");
  }
}

TEST_F(EditorWorkspaces, OnlyTheFirstApplicationRestoresTheMainWindowPlacement) {
  orvo::Preferences& prefs = orvo::preferences();
  prefs.windowMaximized = true;
  prefs.windowRestoreX = 40;
  prefs.windowRestoreY = 30;
  prefs.windowRestoreWidth = 900;
  prefs.windowRestoreHeight = 700;
  orvo::UIFrame* main = editor->getMainFrame();
  ASSERT_NE(main, nullptr);
  EXPECT_FALSE(editor->workspaceApplied);
  apply("First");
  EXPECT_TRUE(editor->workspaceApplied);
  EXPECT_TRUE(main->isMaximized());
  EXPECT_FALSE(main->isHidden());
  int32_t x = 0, y = 0, w = 0, h = 0;
  main->getRestoreRect(x, y, w, h);
  EXPECT_EQ(std::vector<int32_t>({x, y, w, h}), std::vector<int32_t>({40, 30, 900, 700}));
  main->restore();
  apply("First");
  EXPECT_FALSE(main->isMaximized());
  EXPECT_EQ(prefs.activeWorkspace, "First");
}

TEST_F(EditorWorkspaces, NamedWindowsShowHideAndFocus) {
  apply("Default");
  SmartReference<orvo::Window> tool(new orvo::Window("Tool"));
  editor->registerWindow("tool", tool);
  // Not docked anywhere: it opens in a floating frame of its own.
  editor->showWindow("tool");
  orvo::UIFrame::updateFrames();
  orvo::UIFrame* frame = orvo::UIFrame::findFrameOfWindow("tool");
  ASSERT_NE(frame, nullptr);
  EXPECT_NE(frame, editor->getMainFrame());
  EXPECT_TRUE(editor->isWindowVisible("tool"));
  editor->hideWindow("tool");
  EXPECT_FALSE(editor->isWindowVisible("tool"));
  // Focusing shows it again and puts its frame in front, the main frame behind.
  editor->focusWindow("tool");
  EXPECT_TRUE(editor->isWindowVisible("tool"));
  EXPECT_EQ(orvo::UIFrame::topFrame(), frame);
  EXPECT_FALSE(orvo::UIFrame::isMainFrameInFront());
  // A docked one is shown where it is docked.
  editor->focusWindow("scene");
  EXPECT_EQ(orvo::UIFrame::findFrameOfWindow("scene"), editor->getMainFrame());
  EXPECT_TRUE(orvo::UIFrame::isMainFrameInFront());
  // Unknown names do nothing.
  editor->showWindow("nothing");
  editor->focusWindow("nothing");
  editor->hideWindow("nothing");
}

}  // namespace
