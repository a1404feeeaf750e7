// Pop-up frames on the headless desktop: the tooltip window's frame (none without a text, one
// after opening twice, the fade-in, never the top frame), the focused panel's frame (below its
// anchor, closing or calling back once another frame is in front; moved beside it, kept inside
// the work area), and the program's dispatcher services letting go of a cursor lock whose
// control left the tree mid-press.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/timesource.h"
#include "gui/control.h"
#include "gui/desktop.h"
#include "gui/focusedwindow.h"
#include "gui/guiroot.h"
#include "gui/framegui.h"
#include "gui/guiclock.h"
#include "gui/input.h"
#include "gui/tooltipwindow.h"
#include "gui/uiframe.h"
#include "headlessdesktop/headlessdesktop.h"
#include "headlessdesktop/headlessframe.h"

namespace {

using orvo::SmartReference;
using orvo::UIFrame;

class PopupFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orvo::setDesktop(&desktop);
    clock.install();
    orvo::tickGUIClock(-1.0f);
    orvo::FrameDesc desc;
    desc.width = 800;
    desc.height = 600;
    desc.hasCaption = 0;
    main = UIFrame::create(desc);
    ASSERT_NE(main, nullptr);
  }
  void TearDown() override {
    orvo::resetInput();
    UIFrame::destroyAllFrames();
    orvo::setDesktop(nullptr);
    clock.uninstall();
    orvo::frameGUIServices() = {};
  }
  void pass() {
    clock.advance(1.0 / 60.0);
    desktop.pumpMessages();
    orvo::tickGUIClock(-1.0f);
    UIFrame::updateFrames();
  }

  // A control at (100, 200)-(150, 230) of the main frame's root.
  SmartReference<orvo::Control> addAnchor() {
    SmartReference<orvo::Control> anchor(new orvo::Control);
    orvo::GUIQuad q;
    q.setRect(100, 200, 150, 230);
    anchor->setQuad(q);
    main->getRoot()->addChild(SmartReference<orvo::Control>(anchor.get()));
    return anchor;
  }
  // A pop-up window holding one 40 x 20 control.
  static SmartReference<orvo::FocusedWindow> focusedWindowOf40x20() {
    SmartReference<orvo::FocusedWindow> panel(new orvo::FocusedWindow);
    SmartReference<orvo::Control> item(new orvo::Control);
    orvo::GUIQuad q;
    q.setRect(0, 0, 40, 20);
    item->setQuad(q);
    panel->add(item);
    return panel;
  }

  platform::HeadlessDesktop desktop;
  orvo::ManualClock clock{100.0};
  UIFrame* main = nullptr;
};

TEST_F(PopupFrameTest, OpensOneFadingFrameOnlyWithText) {
  SmartReference<orvo::TooltipWindow> tip(new orvo::TooltipWindow);
  tip->openFrame(50, 60);
  EXPECT_EQ(tip->getFrame(), nullptr) << "no text, no frame";
  EXPECT_EQ(UIFrame::liveObjectCount(), 1u);

  tip->setText("A tooltip long enough to wrap at the tooltip's wrap width, which keeps it narrow on screen");
  float w = 0, h = 0;
  bool sx = false, sy = false;
  tip->getLayoutSize(w, h, sx, sy);
  EXPECT_LE(w, orvo::TooltipWindow::kWrapWidth + 2 * 4 + 1);
  EXPECT_GT(h, 30.0f) << "wrapped onto more than one line";

  tip->openFrame(50, 60);
  tip->openFrame(70, 80);
  pass();
  EXPECT_EQ(UIFrame::liveObjectCount(), 2u) << "the first frame is deleted at the next pass";
  auto* frame = dynamic_cast<platform::HeadlessFrame*>(tip->getFrame());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->getWindowX(), 70);
  EXPECT_EQ(frame->getWindowY(), 80);
  EXPECT_EQ(frame->placedWidth(), static_cast<int>(std::ceil(w)));
  EXPECT_TRUE(frame->isKeepActiveUnderModal());
  EXPECT_NE(UIFrame::topFrame(), frame);

  int last = frame->transparency();
  EXPECT_EQ(last, 95) << "opened at 100, one animation tick since";
  for (int i = 0; i < 25; ++i) {
    pass();
    EXPECT_EQ(frame->transparency(), std::max(0, last - 5));
    last = frame->transparency();
  }
  tip->moveFrame(300, 200, nullptr);
  EXPECT_EQ(frame->getWindowX(), 300);
  EXPECT_EQ(frame->getWindowY(), 200);
  tip->closeFrame();
  EXPECT_EQ(tip->getFrame(), nullptr);
  pass();
  EXPECT_EQ(UIFrame::liveObjectCount(), 1u);
}

TEST_F(PopupFrameTest, FocusedWindowOpensBelowAnchorAndClosesWhenAnotherFrameComesInFront) {
  SmartReference<orvo::Control> anchor = addAnchor();
  SmartReference<orvo::FocusedWindow> panel = focusedWindowOf40x20();
  int deactivations = 0;
  panel->deactivateCallback.set([&] { ++deactivations; });

  for (bool keep : {false, true}) {
    if (keep) panel->keepOnDeactivate();
    panel->openAt(anchor.get(), 5, 0, 2, 2);
    auto* frame = dynamic_cast<platform::HeadlessFrame*>(panel->getFrame());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getWindowX(), 105);
    EXPECT_EQ(frame->getWindowY(), 600 - 200) << "its top at the anchor's bottom edge";
    EXPECT_EQ(frame->placedWidth(), 40 + 2 * 6 + 2 * 2);
    EXPECT_EQ(orvo::getKeyboardFocus().get(), panel.get());
    pass();
    pass();
    EXPECT_EQ(panel->getFrame(), frame) << "in front, it stays";

    orvo::FrameDesc desc;
    desc.x = 500;
    desc.width = desc.height = 100;
    UIFrame* other = UIFrame::create(desc);
    pass();
    pass();
    if (keep) {
      EXPECT_EQ(panel->getFrame(), frame);
      EXPECT_GE(deactivations, 1);
      panel->close();
    } else {
      EXPECT_EQ(panel->getFrame(), nullptr);
      EXPECT_EQ(deactivations, 0);
    }
    UIFrame::scheduleDestroy(other);
    pass();
  }
}

// A pop-up opened or moved beside a control lands exactly on the offset point when it fits, and otherwise
// stays inside the work area of the monitor that shows the control, even where the point lies
// past that work area's edge or on the monitor beside it.
TEST_F(PopupFrameTest, FocusedWindowPlacedBesideAnchorStaysInsideItsMonitorsWorkArea) {
  orvo::MonitorInfo left, right;
  left.workHeight = 1040;  // a task bar along the bottom
  right.x = right.workX = 1920;
  right.width = right.workWidth = 1280;
  right.height = right.workHeight = 1024;
  desktop.addMonitor(left);
  desktop.addMonitor(right);
  // The main frame at (1400, 300)-(1900, 1000): GUI y 0 is screen y 1000.
  main->setPlacement(1400, 300, 500, 700, false);
  SmartReference<orvo::Control> anchor = addAnchor();
  SmartReference<orvo::FocusedWindow> panel = focusedWindowOf40x20();
  panel->openAt(anchor.get(), 0, 0, 2, 2);
  UIFrame* frame = panel->getFrame();
  ASSERT_NE(frame, nullptr);
  const int32_t w = frame->placedWidth(), h = frame->placedHeight();
  ASSERT_EQ(w, 56);

  struct Case {
    const char* what;
    float dx, dy;
    int32_t x, y;
  } cases[] = {
      {"fits: exactly at the offset", 5, 0, 1505, 800},
      {"past the right edge", 400, 0, 1920 - w, 800},
      {"on the monitor to the right", 430, 0, 1920 - w, 800},
      {"past the work area's bottom", 0, -250, 1500, 1040 - h},
      {"past both", 400, -250, 1920 - w, 1040 - h},
      {"left of the work area", -1600, 0, 0, 800},
  };
  for (const Case& c : cases) {
    panel->placeAt(anchor.get(), c.dx, c.dy);
    EXPECT_EQ(frame->getWindowX(), c.x) << c.what;
    EXPECT_EQ(frame->getWindowY(), c.y) << c.what;
    EXPECT_EQ(frame->placedWidth(), w) << c.what;
    EXPECT_EQ(frame->placedHeight(), h) << c.what;
  }
  // Opened there in a new frame, it lands on the same spot the first time.
  for (const Case& c : cases) {
    panel->openAt(anchor.get(), c.dx, c.dy, 2, 2);
    UIFrame* opened = panel->getFrame();
    ASSERT_NE(opened, nullptr) << c.what;
    EXPECT_EQ(opened->getWindowX(), c.x) << "opened " << c.what;
    EXPECT_EQ(opened->getWindowY(), c.y) << "opened " << c.what;
    EXPECT_EQ(opened->placedWidth(), w) << "opened " << c.what;
    EXPECT_EQ(opened->placedHeight(), h) << "opened " << c.what;
    pass();
  }
  panel->close();
}

TEST_F(PopupFrameTest, CaptureOfControlThatLeftTheTreeReleasesCursorLock) {
  SmartReference<orvo::Control> root(new orvo::Control), spinner(new orvo::Control);
  orvo::GUIQuad q;
  q.setRect(0, 0, 100, 100);
  root->setQuad(q);
  q.setRect(10, 10, 50, 50);
  spinner->setQuad(q);
  root->addChild(SmartReference<orvo::Control>(spinner.get()));
  orvo::FrameGUI gui(nullptr, root);
  orvo::Input input;
  input.mouse.x = input.mouse.y = 20;
  input.mouse.buttons[0].down = input.mouse.buttons[0].pressed = 1;
  gui.dispatchInput(input);
  ASSERT_EQ(orvo::getCapturedControl(0).get(), spinner.get());
  // What a spinner does while it drags: hide the cursor and lock it.
  orvo::setCursorHidden(true);
  orvo::setCursorLocked(true);
  spinner->removeFromParent();
  input.beginFrame();
  input.mouse.buttons[0].down = 0;
  input.endFrame(1.0 / 60.0);
  gui.dispatchInput(input);
  EXPECT_FALSE(orvo::isCursorLocked());
  EXPECT_FALSE(orvo::isCursorHidden());
  EXPECT_EQ(orvo::getCapturedControl(0).get(), nullptr);
  orvo::resetCursorState();
}

}  // namespace
