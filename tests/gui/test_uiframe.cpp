// The frame module on the headless desktop: floating frames for shown windows (size and
// place), hiding, closing and deleting frames across passes, the modal state, the top frame and
// raising, the GUI root's bars and margins, and the title bar's double click.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/timesource.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/desktop.h"
#include "gui/dragpayloadfiles.h"
#include "gui/windowregistry.h"
#include "gui/fontsheets.h"
#include "gui/framegui.h"
#include "gui/guiclock.h"
#include "gui/guiroot.h"
#include "gui/titlebar.h"
#include "gui/uiframe.h"
#include "gui/windowdock.h"
#include "gui/windowrow.h"
#include "gui/windowstack.h"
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
    orvo::WindowRegistry::clearWindows();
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
    orvo::WindowRegistry::registerWindow(p_name, w);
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

// A floating frame's native title names what it shows (a window list shows it): the selected
// tab of each visible stack, in dock order; the main frame's stays the editor's.
TEST_F(FrameTest, FloatingFramesAreNamedAfterTheWindowsTheyShow) {
  UIFrame* main = makeMain(1200, 800);
  main->setTitle("the editor's");
  UIFrame::showWindow(window("tools"));
  pass();
  UIFrame* f = UIFrame::findFrameOfWindow("tools");
  auto title = [](UIFrame* p_frame) { return static_cast<platform::HeadlessFrame*>(p_frame)->title(); };
  EXPECT_EQ(title(f), "tools");
  orvo::WindowRow* row = f->getRoot()->getDock()->getColumns()[0]->getRows()[0].get();
  orvo::WindowStack* stack = row->getStacks()[0].get();
  stack->addWindow(window("brushes"));
  stack->selectTab("brushes");
  pass();
  EXPECT_EQ(title(f), "brushes");
  SmartReference<orvo::WindowStack> second(new orvo::WindowStack);
  second->addWindow(window("layers"));
  row->addStack(second);
  pass();
  EXPECT_EQ(title(f), "brushes, layers");
  EXPECT_EQ(title(main), "the editor's");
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
    orvo::WindowRegistry::clearWindows();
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

TEST_F(FrameTest, MonitorScalesSizeFramesAndSetTheFontScale) {
  orvo::MonitorInfo first, second;
  second.x = second.workX = 1920;
  second.width = second.workWidth = 2560;
  second.height = 1440;
  second.workY = 40;
  second.workHeight = 1400;
  second.scale = 2.0f;
  desktop.addMonitor(first);
  desktop.addMonitor(second);
  orvo::FrameDesc desc;
  desc.x = 2000;
  desc.y = 100;
  desc.width = 600;
  desc.height = 400;
  desc.hasCaption = 0;
  UIFrame* main = UIFrame::create(desc);
  EXPECT_FLOAT_EQ(UIFrame::getMaxMonitorScale(), 2.0f);
  EXPECT_FLOAT_EQ(orvo::guiFontScale(), 2.0f);
  EXPECT_FLOAT_EQ(main->getDpiScale(), 2.0f);
  EXPECT_EQ(static_cast<platform::HeadlessFrame*>(main)->pixelWidth(), 1200);
  int32_t x = 0, y = 0, w = 0, h = 0;
  bool maximized = true;
  main->getPlacement(x, y, w, h, maximized);
  EXPECT_EQ(x, 2000);
  EXPECT_EQ(y, 60);  // work-area coordinates
  EXPECT_EQ(w, 600);
  EXPECT_FALSE(maximized);
  main->maximize();
  EXPECT_EQ(main->getClientWidth(), 1280);
  EXPECT_EQ(main->getClientHeight(), 700);
  EXPECT_EQ(main->getWindowY(), 40);
  float gx = 10.0f, gy = 700.0f;
  main->guiToScreen(gx, gy);
  EXPECT_FLOAT_EQ(gx, 1940.0f);
  EXPECT_FLOAT_EQ(gy, 40.0f);
  main->restore();
  EXPECT_EQ(main->getClientWidth(), 600);
  orvo::setGuiFontScale(1.0f);
}

TEST_F(FrameTest, ThePumpRoutesPressesKeysAndFocusLikeAWindowManager) {
  UIFrame* main = makeMain(1200, 800);
  UIFrame::showWindow(window("tools"));
  pass();
  UIFrame* f = UIFrame::findFrameOfWindow("tools");
  // A press on the floating frame activates it and reaches only its input.
  desktop.queueMouseMove(f->getWindowX() + 10, f->getWindowY() + 40);
  desktop.queueButton(orvo::Control::LEFT, true);
  pass();
  EXPECT_TRUE(f->isActive());
  EXPECT_TRUE(f->getInput().mouse.buttons[0].pressed);
  EXPECT_FALSE(main->getInput().mouse.buttons[0].pressed);
  EXPECT_EQ(f->getInput().mouse.x, 10);
  // Pixel row 40 from the top holds GUI row H - 1 - 40.
  EXPECT_EQ(f->getInput().mouse.y, f->getClientHeight() - 41);
  desktop.queueButton(orvo::Control::LEFT, false);
  pass();
  EXPECT_FALSE(UIFrame::isMainFrameInFront());
  // A press on the main frame while the floating frame is in front puts the main frame in
  // front; keys go to the active frame.
  desktop.queueMouseMove(100, 100);
  desktop.queueButton(orvo::Control::LEFT, true);
  desktop.queueKey(orvo::Input::KEY_A, true);
  pass();
  EXPECT_TRUE(main->isActive());
  EXPECT_TRUE(UIFrame::isMainFrameInFront());
  EXPECT_EQ(UIFrame::topFrame(), main);
  EXPECT_EQ(main->getInput().mouse.y, 699);
  EXPECT_TRUE(main->getInput().key(orvo::Input::KEY_A).pressed);
  EXPECT_FALSE(f->getInput().key(orvo::Input::KEY_A).pressed);
  // Losing the focus lets go of the held key and button.
  desktop.queueFocus(f);
  pass();
  EXPECT_TRUE(f->isActive());
  EXPECT_FALSE(main->getInput().key(orvo::Input::KEY_A).down);
  EXPECT_FALSE(main->getInput().mouse.buttons[0].down);
}

TEST_F(FrameTest, FocusKeepsFloatingFramesAboveAndModifiersFollowIt) {
  UIFrame* main = makeMain(1200, 800);
  UIFrame::showWindow(window("tools"));
  pass();
  UIFrame* f = UIFrame::findFrameOfWindow("tools");
  const int32_t x = f->getWindowX() + 10, y = f->getWindowY() + 40;
  // The main frame taking the keyboard focus stays under the floating frame.
  desktop.queueFocus(main);
  pass();
  pass();
  EXPECT_TRUE(main->isActive());
  EXPECT_EQ(desktop.frameAt(x, y), f);
  // Shift and A held there; a press on the floating frame moves the focus and carries Shift,
  // the modifier, into the same pass, not A.
  desktop.queueKey(orvo::Input::KEY_SHIFT, true);
  desktop.queueKey(orvo::Input::KEY_A, true);
  pass();
  desktop.queueMouseMove(x, y);
  desktop.queueButton(orvo::Control::LEFT, true);
  pass();
  EXPECT_TRUE(f->isActive());
  EXPECT_TRUE(f->getInput().mouse.buttons[0].pressed);
  EXPECT_TRUE(f->getInput().key(orvo::Input::KEY_SHIFT).down);
  EXPECT_FALSE(f->getInput().key(orvo::Input::KEY_A).down);
  EXPECT_FALSE(main->getInput().key(orvo::Input::KEY_SHIFT).down);
  // A modifier let go of before the focus moves is not carried.
  desktop.queueButton(orvo::Control::LEFT, false);
  desktop.queueKey(orvo::Input::KEY_SHIFT, false);
  pass();
  desktop.queueFocus(main);
  pass();
  EXPECT_FALSE(main->getInput().key(orvo::Input::KEY_SHIFT).down);
}

// A main frame whose dock holds one column and row with a stack of the given windows.
orvo::WindowStack* dockStack(UIFrame* p_main, std::initializer_list<SmartReference<orvo::Window>> p_windows) {
  orvo::WindowDock* dock = p_main->getRoot()->getDock();
  const float w = dock->getQuad().width(), h = dock->getQuad().height();
  SmartReference<orvo::WindowStack> stack(new orvo::WindowStack);
  for (const SmartReference<orvo::Window>& window : p_windows) stack->addWindow(window);
  stack->setAuto(true);
  stack->setQuad(rect(0, 0, w, h));
  SmartReference<orvo::WindowColumn> column(new orvo::WindowColumn(1.0f));
  dock->addColumn(column, 0, w);
  SmartReference<orvo::WindowRow> row(new orvo::WindowRow(1.0f));
  row->setQuad(rect(0, 0, w, h));
  row->addStack(stack);
  column->addRow(row);
  return stack.get();
}

TEST_F(FrameTest, TearingOffATabOpensAFrameThatFollowsTheMouse) {
  UIFrame* main = makeMain(1200, 800);
  orvo::WindowStack* stack = dockStack(main, {window("a"), window("b", 250, 150)});
  stack->tabBar->selectTabByName("b");
  desktop.setCursorPos(500, 300);
  EXPECT_TRUE(stack->tearOffTab());
  EXPECT_EQ(stack->getWindows().size(), 1u);
  EXPECT_EQ(stack->selectedName(), "a");
  ASSERT_EQ(UIFrame::getPendingFrames().size(), 1u);
  UIFrame* f = UIFrame::getPendingFrames()[0];
  EXPECT_EQ(UIFrame::findFrameOfWindow("b"), f);
  EXPECT_EQ(f->getClientWidth(), 256);
  EXPECT_EQ(f->getWindowX(), 500);
  EXPECT_EQ(f->getWindowY(), 300);
  EXPECT_TRUE(f->isMoving());
  EXPECT_EQ(orvo::getCapturedControl(orvo::Control::LEFT).get(), f->getRoot()->getTitleBar());
  // The cursor went to 20, 24 inside the frame; moving it on moves the frame along.
  int32_t cx = 0, cy = 0;
  desktop.getCursorPos(cx, cy);
  EXPECT_EQ(cx, 520);
  EXPECT_EQ(cy, 324);
  desktop.setCursorPos(600, 400);
  f->updateMove();
  EXPECT_EQ(f->getWindowX(), 580);
  EXPECT_EQ(f->getWindowY(), 376);
  // The last tab does not tear off.
  EXPECT_FALSE(stack->tearOffTab());
}

TEST_F(FrameTest, FloatingAStackLeavesTheRowButTheOnlyStackStays) {
  UIFrame* main = makeMain(1200, 800);
  orvo::WindowStack* only = dockStack(main, {window("a")});
  orvo::WindowRow* row = static_cast<orvo::WindowRow*>(only->parentControl());
  row->floatStack(only, false, true);
  EXPECT_TRUE(UIFrame::getPendingFrames().empty());
  EXPECT_EQ(UIFrame::findFrameOfWindow("a"), main);
  // A second stack in the row can float.
  SmartReference<orvo::WindowStack> second(new orvo::WindowStack);
  second->addWindow(window("b", 200, 100));
  row->addStack(second);
  desktop.setCursorPos(300, 200);
  row->floatStack(second.get(), true, true);
  ASSERT_EQ(UIFrame::getPendingFrames().size(), 1u);
  UIFrame* f = UIFrame::getPendingFrames()[0];
  EXPECT_EQ(UIFrame::findFrameOfWindow("b"), f);
  EXPECT_EQ(row->getStacks().size(), 1u);
  EXPECT_EQ(f->getWindowX(), 300);
  EXPECT_TRUE(f->isMoving());
}

TEST_F(FrameTest, AWindowAskingForAContentSizeResizesItsFloatingFrame) {
  makeMain(1200, 800);
  SmartReference<orvo::Window> w = window("perf", 200, 100);
  w->fixed = false;
  UIFrame::showWindow(w);
  pass();
  UIFrame* f = UIFrame::findFrameOfWindow("perf");
  // The window gets the content size it asked for: the frame adds the stack's tab row, the
  // caption and the borders.
  orvo::WindowStack* stack = f->getRoot()->getDock()->getColumns()[0]->getRows()[0]->getStacks()[0].get();
  const float tabs = stack->tabBarHeight();
  w->sizeRequest(400.0f, 300.0f);
  EXPECT_EQ(f->getClientWidth(), 406);
  EXPECT_EQ(f->getClientHeight(), 321 + static_cast<int>(tabs));
  EXPECT_FLOAT_EQ(f->getRoot()->getDock()->getQuad().width(), 400.0f);
  EXPECT_FLOAT_EQ(w->getQuad().width(), 400.0f);
  EXPECT_FLOAT_EQ(w->getQuad().height(), 300.0f);
  // A frame of fixed windows keeps its size, and its stack keeps filling its row however often
  // the window asks: left at the asked size, the stack sat lower in the frame with every request,
  // a black band above it.
  SmartReference<orvo::Window> fixed = window("fixed", 200, 100);
  UIFrame::showWindow(fixed);
  pass();
  UIFrame* g = UIFrame::findFrameOfWindow("fixed");
  const int width = g->getClientWidth(), height = g->getClientHeight();
  orvo::WindowRow* row = g->getRoot()->getDock()->getColumns()[0]->getRows()[0].get();
  const orvo::GUIQuad rowQuad = row->getQuad();
  for (int i = 0; i < 3; ++i) {
    fixed->sizeRequest(fixed->getQuad().width(), fixed->getQuad().height());
    EXPECT_EQ(g->getClientWidth(), width);
    EXPECT_EQ(g->getClientHeight(), height);
    const orvo::GUIQuad& q = row->getStacks()[0]->getQuad();
    EXPECT_FLOAT_EQ(q.bottom(), 0.0f) << i;
    EXPECT_FLOAT_EQ(q.height(), rowQuad.height()) << i;
    EXPECT_FLOAT_EQ(q.width(), rowQuad.width()) << i;
    EXPECT_FLOAT_EQ(fixed->getQuad().height(), rowQuad.height() - tabs) << i;
  }
}

TEST_F(FrameTest, ADockAskingForRoomGrowsItsFrame) {
  makeMain(1200, 800);
  UIFrame::showWindow(window("tools"));
  pass();
  UIFrame* f = UIFrame::findFrameOfWindow("tools");
  const int x0 = f->getWindowX(), w0 = f->getClientWidth(), h0 = f->getClientHeight();
  orvo::WindowDock* dock = f->getRoot()->getDock();
  dock->onResizeRequest(50.0f, 10.0f, false);
  EXPECT_EQ(f->getClientWidth(), w0 + 50);
  EXPECT_EQ(f->getClientHeight(), h0 + 10);
  EXPECT_EQ(f->getWindowX(), x0);
  EXPECT_FLOAT_EQ(dock->getQuad().width(), static_cast<float>(w0 + 50 - 6));
  // Growing to the left moves the window's left edge.
  dock->onResizeRequest(-20.0f, 0.0f, true);
  EXPECT_EQ(f->getClientWidth(), w0 + 30);
  EXPECT_EQ(f->getWindowX(), x0 + 20);
}

TEST_F(FrameTest, LayoutCaptureAndDroppedFiles) {
  makeMain(1200, 800);
  UIFrame::showWindow(window("tools"));
  pass();
  UIFrame* f = UIFrame::findFrameOfWindow("tools");
  orvo::FrameState record;
  UIFrame::captureLayout(f, record);
  EXPECT_EQ(record.x, f->getWindowX());
  EXPECT_EQ(record.y, f->getWindowY());
  EXPECT_EQ(record.width, 306);
  EXPECT_TRUE(record.visible);
  ASSERT_EQ(record.columns.size(), 1u);
  ASSERT_EQ(record.columns[0].rows.size(), 1u);
  EXPECT_EQ(record.columns[0].rows[0].stacks[0].windows[0].name, "tools");
  // Files dropped on a frame reach the root's callback in the payload's order; other payloads
  // are refused.
  std::vector<std::string> dropped;
  orvo::GUIRoot* root = UIFrame::getMainFrame()->getRoot();
  root->dropCallback.set([&dropped](const char* p_path) { dropped.push_back(p_path); });
  SmartReference<orvo::DragPayloadFiles> files(new orvo::DragPayloadFiles);
  files->files = {"/a.png", "/b.obj"};
  EXPECT_TRUE(root->onDrop(10, 10, SmartReference<orvo::DragPayload>(files.get())));
  EXPECT_EQ(dropped, (std::vector<std::string>{"/a.png", "/b.obj"}));
  EXPECT_FALSE(root->onDrop(10, 10, SmartReference<orvo::DragPayload>(new orvo::DragPayload)));
  root->dropCallback.reset();
}

TEST_F(FrameTest, DraggingTheHeaderOfAFramesOnlyStackMovesTheFrame) {
  makeMain(1200, 800);
  UIFrame::showWindow(window("tools"));
  pass();
  UIFrame* f = UIFrame::findFrameOfWindow("tools");
  orvo::WindowStack* stack = f->getRoot()->getDock()->getColumns()[0]->getRows()[0]->getStacks()[0].get();
  const int x0 = f->getWindowX(), y0 = f->getWindowY();
  desktop.setCursorPos(x0 + 50, y0 + 25);
  stack->tabBar->onTabPress();
  EXPECT_TRUE(f->isMoving());
  desktop.setCursorPos(x0 + 80, y0 + 5);
  stack->tabBar->onTabDrag();
  EXPECT_EQ(f->getWindowX(), x0 + 30);
  EXPECT_EQ(f->getWindowY(), y0 - 20);
  stack->tabBar->onTabRelease();
  EXPECT_FALSE(f->isMoving());
  // In the main frame, beside another stack, the header does not move the frame.
  SmartReference<orvo::Window> other = window("other");
  orvo::WindowStack* mainStack = dockStack(UIFrame::getMainFrame(), {window("x"), other});
  mainStack->tabBar->onTabPress();
  EXPECT_FALSE(UIFrame::getMainFrame()->isMoving());
}

TEST_F(FrameTest, PressingABorderResizesTheFrameWithinTheRootsMinimum) {
  UIFrame* main = makeMain(1200, 800);
  dockStack(main, {window("a")});
  // The right border: the frame's input never sees the press.
  desktop.queueMouseMove(1199, 400);
  desktop.queueButton(orvo::Control::LEFT, true);
  pass();
  EXPECT_TRUE(main->isResizing());
  EXPECT_TRUE(UIFrame::isAnyFrameResizing());
  EXPECT_FALSE(main->getInput().mouse.buttons[0].down);
  desktop.queueMouseMove(1099, 400);
  pass();
  EXPECT_EQ(main->getClientWidth(), 1100);
  EXPECT_FLOAT_EQ(main->getRoot()->getDock()->getQuad().right(), 1097.0f);
  desktop.queueButton(orvo::Control::LEFT, false);
  pass();
  EXPECT_FALSE(main->isResizing());
  EXPECT_FALSE(UIFrame::isAnyFrameResizing());
  // The left border dragged past the minimum: the right edge stays where it is.
  const int minimum = static_cast<int>(std::ceil(main->getRoot()->getMinWidth()));
  desktop.queueMouseMove(1, 400);
  desktop.queueButton(orvo::Control::LEFT, true);
  desktop.queueMouseMove(1090, 400);
  desktop.queueButton(orvo::Control::LEFT, false);
  pass();
  EXPECT_EQ(main->getClientWidth(), minimum);
  EXPECT_EQ(main->getWindowX() + minimum, 1100);
  // Maximised frames have no border zones.
  main->maximize();
  EXPECT_EQ(static_cast<platform::HeadlessFrame*>(main)->resizeEdgesAt(0, 500), 0);
}

TEST_F(FrameTest, WhileAFrameIsModalPressesOnTheOthersReachNothing) {
  UIFrame* main = makeMain(1200, 800);
  SmartReference<orvo::Window> panelWindow = window("panel");
  orvo::AutoWindow* panel = static_cast<orvo::AutoWindow*>(panelWindow.get());
  dockStack(main, {panelWindow});
  SmartReference<orvo::Button> button(new orvo::Button("Go"));
  int clicks = 0;
  button->clickCallback = [&clicks](orvo::Button*) { ++clicks; };
  panel->add(SmartReference<orvo::Control>(button.get()));
  panel->layout();
  float x = button->getQuad().centreX(), y = button->getQuad().centreY();
  orvo::Control::toRoot(panel, x, y);
  main->guiToScreen(x, y);
  auto click = [&] {
    desktop.queueMouseMove(static_cast<int32_t>(x), static_cast<int32_t>(y));
    desktop.queueButton(orvo::Control::LEFT, true);
    pass();
    desktop.queueButton(orvo::Control::LEFT, false);
    pass();
  };
  click();
  EXPECT_EQ(clicks, 1);
  SmartReference<orvo::Window> dialog = window("dialog", 100, 100);
  UIFrame::showWindowModal(dialog);
  pass();
  click();
  EXPECT_EQ(clicks, 1);
  UIFrame::scheduleDestroy(UIFrame::getModalFrame());
  click();
  EXPECT_EQ(clicks, 2);
  button->clickCallback = nullptr;
}

// A control that logs what the dispatch hands it: "down@X,Y" (with "+Shift" when Shift is
// held), "up@X,Y", "drag@X,Y", "key:NAMES" (the keys pressed), "text:T", "wheel:N" (with
// "+Ctrl"), positions in root space.
class LogBox : public orvo::Control {
 public:
  LogBox(std::vector<std::string>* r_log, float p_l, float p_b, float p_r, float p_t) : log(r_log) {
    setQuad(rect(p_l, p_b, p_r, p_t));
  }
  static std::string at(float p_x, float p_y) {
    char text[32];
    std::snprintf(text, sizeof text, "@%d,%d", static_cast<int>(p_x), static_cast<int>(p_y));
    return text;
  }
  void onMouseDown(MouseButton, float p_x, float p_y, const orvo::Input& p_in) override {
    log->push_back("down" + at(p_x, p_y) + (p_in.key(orvo::Input::KEY_SHIFT).down ? "+Shift" : ""));
  }
  void onMouseUp(MouseButton, float p_x, float p_y, const orvo::Input&) override { log->push_back("up" + at(p_x, p_y)); }
  void onMouseDrag(MouseButton, float p_x, float p_y, float, float, const orvo::Input&) override {
    log->push_back("drag" + at(p_x, p_y));
  }
  bool onKeyDown(const orvo::Input& p_in) override {
    std::string names;
    for (int32_t k = 0; k < orvo::Input::kKeyCount; ++k)
      if (p_in.key(k).pressed) names += orvo::Input::keyName(k);
    log->push_back("key:" + names);
    return true;
  }
  void onTextInput(const char* p_text) override { log->push_back(std::string("text:") + p_text); }
  bool onMouseWheel(float p_delta, const orvo::Input& p_in) override {
    log->push_back("wheel:" + std::to_string(static_cast<int>(p_delta)) +
                   (p_in.key(orvo::Input::KEY_CTRL).down ? "+Ctrl" : ""));
    return true;
  }
  std::vector<std::string>* log;
};

// Events that arrive together in one slow pass reach the controls as over quick passes, each
// in its order: two clicks are two, a modifier pressed after a click is not held at it, nor a
// key typed before a click handed out after it, a press and a release are taken where they happened, and a wheel
// turn keeps the modifiers of its time. Events: "@X,Y" the pointer to screen (X, Y), "v" and
// "^" the left button down and up, "+Key" and "-Key", "'t" typed text, "w12" the wheel; "|" ends
// a pass. The log lists each pass's entries, passes with none left out, "|" between them.
TEST_F(FrameTest, EventsOfOneSlowPassReachTheControlsInTheirOrder) {
  UIFrame* main = makeMain(1200, 800);
  std::vector<std::string> log;
  // Root (100, 100)-(300, 300) and (400, 100)-(600, 300): screen row 799 - y holds root row y.
  main->getRoot()->addChild(SmartReference<orvo::Control>(new LogBox(&log, 100, 100, 300, 300)));
  main->getRoot()->addChild(SmartReference<orvo::Control>(new LogBox(&log, 400, 100, 600, 300)));
  auto keyOf = [](const std::string& p_name) {
    for (int32_t k = 1; k < orvo::Input::kKeyCount; ++k)
      if (p_name == orvo::Input::keyName(k)) return k;
    return -1;
  };
  struct Case {
    const char* name;
    std::vector<std::string> events;
    std::string log;
  };
  const Case cases[] = {
      {"two clicks and a key in one pass", {"@150,649", "v", "^", "v", "^", "+L", "'l", "-L"},
       "down@150,150 up@150,150 | down@150,150 up@150,150 key:L text:l"},
      {"Shift pressed after the click", {"@150,649", "v", "^", "+Shift", "|", "-Shift"},
       "down@150,150 up@150,150 | key:Shift"},
      {"a key typed before the click", {"@150,649", "v", "^", "|", "+X", "'x", "-X", "v", "^"},
       "down@150,150 up@150,150 | key:X text:x | down@150,150 up@150,150"},
      {"the release, then a move away", {"@150,649", "v", "|", "^", "@450,649"}, "down@150,150 | up@150,150"},
      {"the press, then a drag away", {"@150,649", "|", "v", "@250,649", "^"}, "down@150,150 drag@250,150 up@250,150"},
      {"a wheel turn, then Ctrl", {"@150,649", "v", "^", "|", "w12", "+Ctrl", "|", "-Ctrl"},
       "down@150,150 up@150,150 | wheel:12 | key:Ctrl"},
  };
  for (const Case& c : cases) {
    log.clear();
    std::string seen;
    size_t next = 0;
    for (int p = 0; p < 12; ++p) {
      for (; next < c.events.size() && c.events[next] != "|"; ++next) {
        const std::string& e = c.events[next];
        if (e[0] == '@') {
          desktop.queueMouseMove(std::stoi(e.substr(1)), std::stoi(e.substr(e.find(',') + 1)));
        } else if (e == "v" || e == "^") {
          desktop.queueButton(orvo::Control::LEFT, e == "v");
        } else if (e[0] == '\'') {
          desktop.queueText(e.substr(1));
        } else if (e[0] == 'w') {
          desktop.queueWheel(std::stoi(e.substr(1)));
        } else {
          ASSERT_GE(keyOf(e.substr(1)), 0) << e;
          desktop.queueKey(keyOf(e.substr(1)), e[0] == '+');
        }
      }
      if (next < c.events.size()) ++next;
      log.clear();
      pass();
      std::string entries;
      for (const std::string& entry : log) entries += (entries.empty() ? "" : " ") + entry;
      if (!entries.empty()) seen += (seen.empty() ? "" : " | ") + entries;
    }
    EXPECT_EQ(seen, c.log) << c.name;
  }
}

}  // namespace
