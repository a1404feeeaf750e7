// The frame module on the headless desktop: floating frames for shown windows (size and
// place), hiding, closing and deleting frames across passes, the modal state, the top frame and
// raising, the GUI root's bars and margins, and the title bar's double click.
#include <gtest/gtest.h>

#include "core/timesource.h"
#include "gui/autowindow.h"
#include "gui/desktop.h"
#include "gui/editor.h"
#include "gui/framegui.h"
#include "gui/guiclock.h"
#include "gui/guiroot.h"
#include "gui/titlebar.h"
#include "gui/uiframe.h"
#include "gui/windowdock.h"
#include "headlessdesktop/headlessdesktop.h"
#include "headlessdesktop/headlessframe.h"

namespace {

using orvo::SmartReference;
using orvo::UIFrame;

orvo::GUIQuad rect(float p_x0, float p_y0, float p_x1, float p_y1) {
  orvo::GUIQuad q;
  q.setRect(p_x0, p_y0, p_x1, p_y1);
  return q;
}

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orvo::setDesktop(&desktop);
    clock.install();
    orvo::tickGUIClock(-1.0f);
  }
  void TearDown() override {
    orvo::resetGUIRouting();
    UIFrame::destroyAllFrames();
    orvo::frameGUIServices() = {};
    orvo::Editor::clearWindows();
    orvo::setDesktop(nullptr);
    clock.uninstall();
  }

  UIFrame* makeMain(int p_w, int p_h, bool p_title = false) {
    orvo::FrameDesc desc;
    desc.width = p_w;
    desc.height = p_h;
    desc.hasCaption = 0;
    UIFrame* main = UIFrame::create(desc);
    if (p_title) {
      SmartReference<orvo::Control> menu(new orvo::Control);
      menu->setQuad(rect(0, 0, 100, 20));
      main->getRoot()->setTitleBar(SmartReference<orvo::Control>(new orvo::TitleBar(menu)));
    }
    return main;
  }

  SmartReference<orvo::Window> window(const char* p_name, float p_w = 300, float p_h = 200) {
    SmartReference<orvo::Window> w(new orvo::AutoWindow(p_name));
    w->setName(p_name);
    w->setPreferredWidth(p_w);
    w->setPreferredHeight(p_h);
    orvo::Editor::registerWindow(p_name, w);
    return w;
  }

  void pass() {
    clock.advance(1.0 / 60.0);
    desktop.pumpMessages();
    orvo::tickGUIClock(-1.0f);
    UIFrame::updateFrames();
  }

  platform::HeadlessDesktop desktop;
  orvo::ManualClock clock{100.0};
};

TEST_F(FrameTest, ShownWindowGetsCentredFloatingFrameOpenAfterAPass) {
  UIFrame* main = makeMain(1200, 800);
  EXPECT_EQ(UIFrame::getMainFrame(), main);
  SmartReference<orvo::Window> tools = window("tools");
  UIFrame::showWindow(tools);
  ASSERT_EQ(UIFrame::getPendingFrames().size(), 1u);
  UIFrame* f = UIFrame::getPendingFrames()[0];
  EXPECT_EQ(UIFrame::findFrameOfWindow("tools"), f);
  orvo::WindowStack* stack = f->getRoot()->getDock()->getColumns()[0]->getRows()[0]->getStacks()[0].get();
  const int H = 200 + static_cast<int>(stack->tabBarHeight()) + 21;
  EXPECT_EQ(f->getClientWidth(), 306);
  EXPECT_EQ(f->getClientHeight(), H);
  EXPECT_EQ(f->getWindowX(), 447);
  EXPECT_EQ(f->getWindowY(), static_cast<int>(0.5 * (800 - H)));
  // The dock fills the frame inside the borders and below the caption.
  const orvo::GUIQuad& d = f->getRoot()->getDock()->getQuad();
  EXPECT_FLOAT_EQ(d.left(), 3.0f);
  EXPECT_FLOAT_EQ(d.bottom(), 3.0f);
  EXPECT_FLOAT_EQ(d.width(), 300.0f);
  EXPECT_FLOAT_EQ(d.top(), static_cast<float>(H - 18));
  pass();
  EXPECT_TRUE(UIFrame::getPendingFrames().empty());
  ASSERT_EQ(UIFrame::getOpenFrames().size(), 2u);
  EXPECT_EQ(UIFrame::getOpenFrames()[1], f);
  EXPECT_EQ(UIFrame::topFrame(), f);
}

TEST_F(FrameTest, HideThenShowReusesTheHiddenFrame) {
  makeMain(1200, 800);
  SmartReference<orvo::Window> tools = window("tools");
  UIFrame::showWindow(tools);
  pass();
  UIFrame* f = UIFrame::findFrameOfWindow("tools");
  UIFrame::hideWindow("tools");
  EXPECT_TRUE(f->isHidden());
  EXPECT_FALSE(UIFrame::isWindowVisible("tools"));
  UIFrame::showWindow(tools);
  EXPECT_TRUE(UIFrame::getPendingFrames().empty());
  EXPECT_FALSE(f->isHidden());
  EXPECT_TRUE(UIFrame::isWindowVisible("tools"));
  EXPECT_EQ(UIFrame::liveObjectCount(), 2u);
}

// Closing: a frame whose windows are all fixed with one hiding on close is hidden; any other is
// deleted by the next pass.
TEST_F(FrameTest, CloseHidesOrDeletesByTheWindowFlags) {
  struct Case {
    bool fixed, hideOnClose, hidden, deleted;
  };
  const Case cases[] = {{true, true, true, false}, {true, false, false, true}, {false, true, false, true}};
  for (const Case& c : cases) {
    makeMain(1200, 800);
    SmartReference<orvo::Window> w = window("tools");
    w->fixed = c.fixed;
    w->hideOnClose = c.hideOnClose;
    UIFrame::showWindow(w);
    pass();
    UIFrame* f = UIFrame::findFrameOfWindow("tools");
    UIFrame::handleClose(f);
    EXPECT_EQ(f->isHidden(), c.hidden);
    pass();
    EXPECT_EQ(UIFrame::liveObjectCount(), c.deleted ? 1u : 2u);
    EXPECT_EQ(UIFrame::findFrameOfWindow("tools") == nullptr, c.deleted);
    UIFrame::destroyAllFrames();
    orvo::Editor::clearWindows();
  }
}

TEST_F(FrameTest, FrameClosedAndShownAgainInOnePassStaysOneFrame) {
  makeMain(1200, 800);
  SmartReference<orvo::Window> w = window("tools");
  w->hideOnClose = false;
  // Created, closed and shown again before any update: the pending frame is taken off the queue.
  UIFrame::showWindow(w);
  UIFrame* f = UIFrame::getPendingFrames()[0];
  UIFrame::handleClose(f);
  EXPECT_TRUE(UIFrame::isQueuedForDeletion(f));
  UIFrame::showWindow(w);
  EXPECT_FALSE(UIFrame::isQueuedForDeletion(f));
  ASSERT_EQ(UIFrame::getPendingFrames().size(), 1u);
  EXPECT_EQ(UIFrame::getPendingFrames()[0], f);
  pass();
  EXPECT_EQ(UIFrame::liveObjectCount(), 2u);
  EXPECT_EQ(UIFrame::findFrameOfWindow("tools"), f);
  // The same with an open frame.
  UIFrame::handleClose(f);
  UIFrame::showWindow(w);
  pass();
  EXPECT_EQ(UIFrame::liveObjectCount(), 2u);
  EXPECT_EQ(UIFrame::getOpenFrames().back(), f);
}

TEST_F(FrameTest, FrameCreatedAndClosedInOnePassIsDeleted) {
  makeMain(1200, 800);
  SmartReference<orvo::Window> w = window("tools");
  w->hideOnClose = false;
  UIFrame::showWindow(w);
  UIFrame::handleClose(UIFrame::getPendingFrames()[0]);
  EXPECT_EQ(UIFrame::liveObjectCount(), 2u);
  pass();
  EXPECT_EQ(UIFrame::liveObjectCount(), 1u);
  EXPECT_EQ(UIFrame::getOpenFrames().size(), 1u);
  EXPECT_EQ(UIFrame::findFrameOfWindow("tools"), nullptr);
}

TEST_F(FrameTest, ModalFrameDisablesOthersUntilDestroyedWhichDeletesItAPassLate) {
  UIFrame* main = makeMain(1200, 800);
  SmartReference<orvo::Window> w = window("dialog", 100, 100);
  UIFrame::showWindowModal(w);
  UIFrame* modal = UIFrame::getModalFrame();
  ASSERT_NE(modal, nullptr);
  EXPECT_EQ(modal, UIFrame::findFrameOfWindow("dialog"));
  EXPECT_FALSE(main->getRoot()->isEnabled());
  pass();
  EXPECT_TRUE(modal->isActive());
  UIFrame::scheduleDestroy(modal);
  EXPECT_EQ(UIFrame::getModalFrame(), nullptr);
  EXPECT_TRUE(main->getRoot()->isEnabled());
  pass();
  EXPECT_EQ(UIFrame::liveObjectCount(), 2u);
  pass();
  EXPECT_EQ(UIFrame::liveObjectCount(), 1u);
  // Hiding the modal frame's window ends the modal state too.
  UIFrame::showWindowModal(w);
  EXPECT_FALSE(main->getRoot()->isEnabled());
  UIFrame::hideWindow("dialog");
  EXPECT_EQ(UIFrame::getModalFrame(), nullptr);
  EXPECT_TRUE(main->getRoot()->isEnabled());
}

TEST_F(FrameTest, TopFrameSkipsTooltipAndQueuedFramesAndOnlyOneFrameIsRaisedPerPass) {
  UIFrame* main = makeMain(1200, 800);
  EXPECT_EQ(UIFrame::topFrame(), main);
  UIFrame::showWindow(window("a"));
  UIFrame::showWindow(window("b"));
  UIFrame::showWindow(window("tooltip"));
  pass();
  UIFrame* a = UIFrame::findFrameOfWindow("a");
  UIFrame* b = UIFrame::findFrameOfWindow("b");
  EXPECT_EQ(UIFrame::topFrame(), b);
  UIFrame::scheduleDestroy(b);
  EXPECT_EQ(UIFrame::topFrame(), a);
  pass();
  // Both gain the focus in one pass: only the first in list order is raised.
  UIFrame* t = UIFrame::findFrameOfWindow("tooltip");
  a->setFocusGained(true);
  t->setFocusGained(true);
  UIFrame::updateFrames();
  EXPECT_EQ(UIFrame::getOpenFrames().back(), a);
  EXPECT_TRUE(t->hasFocusGained());
  UIFrame::setMainFrameInFront(true);
  EXPECT_EQ(UIFrame::topFrame(), main);
}

TEST_F(FrameTest, GuiRootStacksBarsUnderTheTitleAndTogglesThem) {
  UIFrame* main = makeMain(600, 600, true);
  orvo::GUIRoot* root = main->getRoot();
  SmartReference<orvo::Window> first(new orvo::Window("first")), second(new orvo::Window("second"));
  first->setName("first");
  second->setName("second");
  first->setQuad(rect(0, 0, 100, 30));
  second->setQuad(rect(0, 0, 100, 24));
  root->addTopBar(first);
  root->addTopBar(second);
  EXPECT_FLOAT_EQ(root->captionHeight(), 20.0f);
  EXPECT_FLOAT_EQ(first->getQuad().bottom(), 547.0f);
  EXPECT_FLOAT_EQ(first->getQuad().top(), 577.0f);
  EXPECT_FLOAT_EQ(second->getQuad().bottom(), 520.0f);
  EXPECT_FLOAT_EQ(second->getQuad().top(), 544.0f);
  EXPECT_FLOAT_EQ(root->getDock()->getQuad().top(), 517.0f);
  EXPECT_FALSE(root->toggleBar("first"));
  EXPECT_FLOAT_EQ(second->getQuad().bottom(), 553.0f);
  EXPECT_FLOAT_EQ(root->getDock()->getQuad().top(), 550.0f);
  EXPECT_TRUE(root->toggleBar("first"));
  EXPECT_FLOAT_EQ(second->getQuad().bottom(), 520.0f);
  EXPECT_FLOAT_EQ(root->getDock()->getQuad().top(), 517.0f);
  EXPECT_FALSE(root->toggleBar("none"));
  EXPECT_FALSE(root->isBarShown("none"));
}

TEST_F(FrameTest, TitleBarDoublePressMaximisesAndTheDockLosesItsBorders) {
  UIFrame* main = makeMain(1200, 800, true);
  orvo::TitleBar* bar = static_cast<orvo::TitleBar*>(main->getRoot()->getTitleBar());
  orvo::Input input;
  const float x = 600.0f, y = 790.0f;  // root space, inside the bar below its resize zone
  bar->onMouseDown(orvo::Control::LEFT, x, y, input);
  EXPECT_TRUE(main->isMoving());
  bar->onMouseUp(orvo::Control::LEFT, x, y, input);
  pass();
  bar->onMouseDown(orvo::Control::LEFT, x, y, input);
  EXPECT_TRUE(main->isMaximized());
  const orvo::GUIQuad& d = main->getRoot()->getDock()->getQuad();
  EXPECT_FLOAT_EQ(d.left(), 0.0f);
  EXPECT_FLOAT_EQ(d.right(), 1920.0f);
  // Too slow for a double click: 0.33 s later a press starts a move instead.
  bar->onMouseUp(orvo::Control::LEFT, x, y, input);
  clock.advance(0.34);
  orvo::tickGUIClock(-1.0f);
  bar->onMouseDown(orvo::Control::LEFT, x, 1075.0f, input);
  EXPECT_TRUE(main->isMaximized());
}

}  // namespace
