// The camera panel's dial resets inside the editor: a right press on the f-stop dial writes f/2.8
// as one history step that undo takes back, and the panel's published controls are cleared when
// the panel goes.
#include <gtest/gtest.h>

#include "app/editor.h"
#include "core/actionnames.h"
#include "core/eventqueue.h"
#include "gui/autowindow.h"
#include "gui/desktop.h"
#include "gui/dial.h"
#include "gui/drawer.h"
#include "gui/guidraw.h"
#include "gui/input.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "headlessdesktop/headlessdesktop.h"
#include "scene/history.h"
#include "scene/camerasceneobject.h"
#include "scene/scene.h"

namespace {

using orvo::SmartReference;

class CameraPanelUndoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orvo::setDesktop(&m_desktop);
    editor = new orvo::Editor();
    editor->scene = new orvo::Scene(true);
    editor->createHistories();
    editor->resetHistory();
    orvo::takePendingActionName();
    orvo::discardEvents();
  }
  void TearDown() override {
    panel = nullptr;
    delete editor;
    orvo::WindowRegistry::clearWindows();
    orvo::UIFrame::destroyAllFrames();
    orvo::setDesktop(nullptr);
    orvo::GUIDraw::shutdown();
    orvo::discardEvents();
    orvo::takePendingActionName();
  }
  orvo::CameraSceneObject& camera() { return *editor->scene->mainCamera; }
  void build() {
    panel = new orvo::AutoWindow();
    panel->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, 320.0f, 900.0f));
    camera().placeGUIDrawer(*panel);
  }
  // Opens the drawer of that title inside the window (depth first) and lays the panel out.
  bool open(orvo::AutoWindow& r_window, const std::string& p_title) {
    for (const SmartReference<orvo::Control>& item : r_window.items) {
      auto* drawer = dynamic_cast<orvo::Drawer*>(item.get());
      if (!drawer) continue;
      if (drawer->getText() == p_title) {
        drawer->setOpen(true);
        panel->layout();
        return true;
      }
      if (drawer->getContent() && open(*drawer->getContent(), p_title)) return true;
    }
    return false;
  }

  platform::HeadlessDesktop m_desktop;
  orvo::Editor* editor = nullptr;
  SmartReference<orvo::AutoWindow> panel;
};

TEST_F(CameraPanelUndoTest, RightPressOnTheApertureDialIsOneUndoStep) {
  camera().fStop = 8.0f;
  editor->commitHistory(true, false);
  const int32_t before = editor->history->currentIndex();
  build();
  ASSERT_TRUE(open(*panel, "Focus"));
  auto* dial = static_cast<orvo::Dial*>(camera().fStopDial);
  ASSERT_NE(dial, nullptr);
  const orvo::Input input;
  // A left press never resets; the right press does and names the drawer's step.
  dial->onMouseDown(orvo::Control::LEFT, 0.0f, 0.0f, input);
  EXPECT_FLOAT_EQ(camera().fStop, 8.0f);
  dial->onMouseDown(orvo::Control::RIGHT, 0.0f, 0.0f, input);
  EXPECT_FLOAT_EQ(camera().fStop, 2.8284271f);
  EXPECT_EQ(orvo::takePendingActionName(), "Modify Focus Settings");
  orvo::setPendingActionName("Modify Focus Settings");
  editor->commitHistory(false, false);
  EXPECT_EQ(editor->history->currentIndex(), before + 1);
  ASSERT_TRUE(editor->stepHistory(-1));
  EXPECT_FLOAT_EQ(camera().fStop, 8.0f);
}

TEST_F(CameraPanelUndoTest, PublishedControlsAreClearedWithThePanel) {
  build();
  orvo::CameraSceneObject* held = &camera();
  EXPECT_NE(held->fStopDial, nullptr);
  EXPECT_NE(held->apertureList, nullptr);
  EXPECT_NE(held->focusDistanceSlider, nullptr);
  EXPECT_NE(held->focusDistanceBox, nullptr);
  // A rebuild publishes its own controls; clearing the panel frees them and clears the camera's.
  held->placeGUIDrawer(*panel);
  EXPECT_NE(held->fStopDial, nullptr);
  panel->clear();
  panel->layout();
  EXPECT_EQ(held->fStopDial, nullptr);
  EXPECT_EQ(held->apertureList, nullptr);
  EXPECT_EQ(held->focusDistanceSlider, nullptr);
  EXPECT_EQ(held->focusDistanceBox, nullptr);
}

}  // namespace
