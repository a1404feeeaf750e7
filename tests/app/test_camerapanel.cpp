// The camera panel inside the editor: a right press on the f-stop dial writes f/2.8 as one
// history step that undo takes back, the panel's published controls are cleared when the panel
// goes, and the Color window's reset leaves the second curve set alone.
#include <gtest/gtest.h>

#include "app/editor.h"
#include "core/actionnames.h"
#include "core/eventqueue.h"
#include "gui/autowindow.h"
#include "gui/contextmenu.h"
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

class CameraPanelTest : public ::testing::Test {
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
  // The content of the drawer of that title (depth first), or null.
  orvo::AutoWindow* content(orvo::AutoWindow& r_window, const std::string& p_title) {
    for (const SmartReference<orvo::Control>& item : r_window.items) {
      auto* drawer = dynamic_cast<orvo::Drawer*>(item.get());
      if (!drawer || !drawer->getContent()) continue;
      if (drawer->getText() == p_title) return drawer->getContent().get();
      if (orvo::AutoWindow* inner = content(*drawer->getContent(), p_title)) return inner;
    }
    return nullptr;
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

TEST_F(CameraPanelTest, RightPressOnTheApertureDialIsOneUndoStep) {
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

TEST_F(CameraPanelTest, PublishedControlsAreClearedWithThePanel) {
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

TEST_F(CameraPanelTest, ColorWindowResetRestoresTheFirstCurveSetOnly) {
  orvo::PostEffect& post = camera().postEffect;
  post.colorCurves.master.points.insert(post.colorCurves.master.points.begin() + 1, {0.5f, 0.7f, 0.0f});
  post.filmGrainCurves.master.points.insert(post.filmGrainCurves.master.points.begin() + 1, {0.5f, 0.2f, 0.0f});
  post.colorCurves.updateLUT();
  const orvo::TextureResource* oldLut = post.colorCurves.lut.get();
  post.sharpen = 3.0f;
  build();
  orvo::AutoWindow* color = content(*panel, "Color");
  ASSERT_NE(color, nullptr);
  SmartReference<orvo::ContextMenu> menu(color->contextMenuBuilder());
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->itemCount(), 1u);
  EXPECT_EQ(menu->item(0)->label, "Reset Color Values");
  ASSERT_TRUE(menu->activate(0, true));
  EXPECT_TRUE(post.colorCurves.isIdentity());
  EXPECT_EQ(post.filmGrainCurves.master.points.size(), 3u);
  EXPECT_FLOAT_EQ(post.sharpen, 3.0f);
  // The lookup texture is the fresh record's, baked for the default curves.
  if (oldLut) {
    EXPECT_NE(post.colorCurves.lut.get(), oldLut);
  }
}

}  // namespace
