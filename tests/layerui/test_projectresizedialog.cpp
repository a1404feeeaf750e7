// The texture-project resize dialog built headless: the locked aspect and the 8192 limit as a
// table of typed sides, Enter resizing through the creator's action and closing, Escape and
// Cancel closing without a change, and the Resize button's step name.
#include <gtest/gtest.h>

#include <string>

#include "core/actionnames.h"
#include "gui/button.h"
#include "gui/input.h"
#include "gui/sizeeditor.h"
#include "gui/textbox.h"
#include "gui/windowregistry.h"
#include "layers/layerproject.h"
#include "layerui/projectresizedialog.h"

using namespace orvo;

namespace {

SmartReference<LayerProject> projectOfSize(int32_t p_width, int32_t p_height) {
  SmartReference<LayerProject> project(new LayerProject());
  project->mapOptions.projectWidth = p_width;
  project->mapOptions.projectHeight = p_height;
  return project;
}

void type(TextBox& r_box, const char* p_text) {
  r_box.setText(p_text);
  r_box.commit();
}

TEST(ProjectResize, LockedAspectAndLargestSide) {
  struct Case {
    int32_t width, height;
    bool typeWidth;
    const char* typed;
    uint32_t wantWidth, wantHeight;
  };
  const Case cases[] = {
      {2048, 1024, true, "4096", 4096, 2048},   // the height follows the width
      {2048, 1024, false, "512", 1024, 512},    // and the width the height
      {1024, 4096, false, "8192", 2048, 8192},  // a ratio of 0.25
      {2048, 1024, true, "10000", 8192, 4096},  // no side above 8192
      {1024, 4096, true, "4096", 2048, 8192},   // the coupled side is capped, the typed one with it
      {2048, 1024, true, "0", 2048, 1024},      // below 1 is ignored
  };
  for (const Case& c : cases) {
    SmartReference<LayerProject> project = projectOfSize(c.width, c.height);
    SmartReference<ProjectResizeDialog> dialog(new ProjectResizeDialog(project.get()));
    ASSERT_EQ(dialog->newWidth, uint32_t(c.width));
    ASSERT_TRUE(dialog->sizeEditor->isLocked());
    type(c.typeWidth ? *dialog->sizeEditor->widthBox : *dialog->sizeEditor->heightBox, c.typed);
    EXPECT_EQ(dialog->newWidth, c.wantWidth) << c.width << "x" << c.height << " typed " << c.typed;
    EXPECT_EQ(dialog->newHeight, c.wantHeight) << c.width << "x" << c.height << " typed " << c.typed;
    // The project itself changes only through Resize.
    EXPECT_EQ(project->mapOptions.projectWidth, c.width);
  }
}

TEST(ProjectResize, EnterResizesAndClosesEscapeAndCancelChangeNothing) {
  SmartReference<LayerProject> project = projectOfSize(2048, 1024);
  for (const char* how : {"escape", "cancel", "enter"}) {
    SmartReference<ProjectResizeDialog> dialog(new ProjectResizeDialog(project.get()));
    int runs = 0;
    dialog->resizeCallback = Function<void()>([&]() {
      ++runs;
      project->mapOptions.projectWidth = int32_t(dialog->newWidth);
      project->mapOptions.projectHeight = int32_t(dialog->newHeight);
    });
    WindowRegistry::registerWindow("projectResize", SmartReference<Window>(dialog.get()));
    type(*dialog->sizeEditor->widthBox, "4096");
    Input input;
    const std::string which = how;
    if (which == "cancel") {
      dialog->cancelButton->clickCallback(dialog->cancelButton);
    } else {
      input.key(which == "enter" ? Input::KEY_RETURN : Input::KEY_ESCAPE).pressed = 1;
      EXPECT_TRUE(dialog->onKeyDown(input)) << how;
    }
    EXPECT_TRUE(dialog->closed) << how;
    EXPECT_EQ(WindowRegistry::findWindow("projectResize"), nullptr) << how;
    EXPECT_EQ(runs, which == "enter" ? 1 : 0) << how;
    // A second Enter after closing does nothing more.
    input.key(Input::KEY_RETURN).pressed = 1;
    dialog->onKeyDown(input);
    EXPECT_EQ(runs, which == "enter" ? 1 : 0) << how;
  }
  EXPECT_EQ(project->mapOptions.projectWidth, 4096);
  EXPECT_EQ(project->mapOptions.projectHeight, 2048);
  // Any other key is left to others.
  SmartReference<ProjectResizeDialog> dialog(new ProjectResizeDialog(project.get()));
  Input input;
  input.key(Input::KEY_SPACE).pressed = 1;
  EXPECT_FALSE(dialog->onKeyDown(input));
  EXPECT_FALSE(dialog->closed);
}

TEST(ProjectResize, ResizeButtonNamesTheStep) {
  SmartReference<LayerProject> project = projectOfSize(512, 512);
  SmartReference<ProjectResizeDialog> dialog(new ProjectResizeDialog(project.get()));
  takePendingActionName();
  dialog->resizeButton->recordUndoLabel();
  EXPECT_EQ(nextActionName(), "Adjust Project Resolution");
  takePendingActionName();
  // Without an action, Resize still closes.
  dialog->resize();
  EXPECT_TRUE(dialog->closed);
}

TEST(ProjectResize, ProjectDeletedWhileOpenIsLeftAlone) {
  // The object (and with it the project) goes while the dialog is open: Resize and Enter close
  // the dialog without running the action on the project.
  for (bool byEnter : {false, true}) {
    SmartReference<LayerProject> project = projectOfSize(1024, 1024);
    SmartReference<ProjectResizeDialog> dialog(new ProjectResizeDialog(project.get()));
    int runs = 0;
    dialog->resizeCallback = Function<void()>([&]() { ++runs; });
    EXPECT_FALSE(dialog->projectGone());
    project.release();
    EXPECT_TRUE(dialog->projectGone());
    if (byEnter) {
      Input input;
      input.key(Input::KEY_RETURN).pressed = 1;
      EXPECT_TRUE(dialog->onKeyDown(input));
    } else {
      dialog->resize();
    }
    EXPECT_EQ(runs, 0) << (byEnter ? "enter" : "button");
    EXPECT_TRUE(dialog->closed);
  }
}

}  // namespace
