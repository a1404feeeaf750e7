// The workspace bar's tab strip: the program builds the bar before the main frame gives it a
// size, and the tab of the only workspace must still show at its own width once it is placed,
// and again after a narrow window is widened.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/framelayout.h"
#include "core/preferences.h"
#include "gui/tabs.h"
#include "gui/workspacebar.h"

namespace {

using orvo::SmartReference;

orvo::GUIQuad barQuad(float p_width) {
  orvo::GUIQuad q;
  q.setRect(0, 0, p_width, 27);
  return q;
}

float firstTabWidth(const orvo::TabBar& p_bar) {
  return p_bar.shelf->tabs.empty() ? -1.0f : p_bar.shelf->tabs.front()->getQuad().width();
}

TEST(WorkspaceBar, TheOnlyWorkspacesTabKeepsItsWidthThroughAnUnplacedOrNarrowBar) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("workspacebar-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string oldData = old ? old : "";
  ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
  const orvo::Preferences prefs = orvo::preferences();
  orvo::preferences().workspaceOrder.clear();
  orvo::preferences().activeWorkspace = "Only";
  {
    orvo::FrameLayout layout;
    layout.setDefault();
    ASSERT_TRUE(layout.save("Only"));
    // The tab's own width: a lone tab in a bar wide enough for it.
    SmartReference<orvo::TabBar> reference(new orvo::TabBar);
    reference->addTab("Only", "Only");
    reference->setQuad(barQuad(400));
    const float natural = firstTabWidth(*reference);
    ASSERT_GT(natural, 20.0f);

    // Built as the program builds it: its tabs are made before it has a size.
    SmartReference<orvo::WorkspaceBar> bar(new orvo::WorkspaceBar);
    ASSERT_EQ(bar->tabs->tabOrderString(), "Only;");
    for (float width : {1000.0f, 40.0f, 1000.0f}) {
      bar->setQuad(barQuad(width));
      const float tab = firstTabWidth(*bar->tabs);
      const float plus = bar->addTabs->getQuad().left();
      if (width < natural) {
        EXPECT_LT(tab, natural) << width;
        EXPECT_LE(bar->addTabs->getQuad().right(), width) << "the + button stays whole";
      } else {
        // The old bar kept the 1-unit tab of the unplaced bar: no tab, "+" at the left edge.
        EXPECT_EQ(tab, natural) << width;
        EXPECT_EQ(plus, natural + 1.0f) << width;
      }
    }
  }
  orvo::preferences() = prefs;
  if (old) {
    ::setenv("XDG_DATA_HOME", oldData.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
