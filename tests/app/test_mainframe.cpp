// The main frame's first set-up: geometry from the primary monitor, saved placements, and the
// frame itself on the headless desktop (hidden, titled, borders 3, no caption strip).
#include <gtest/gtest.h>

#include "app/editor.h"
#include "gui/desktop.h"
#include "gui/uiframe.h"
#include "headlessdesktop/headlessdesktop.h"
#include "headlessdesktop/headlessframe.h"

namespace {

orvo::MonitorInfo monitor(int32_t p_workWidth, int32_t p_workHeight, float p_scale) {
  orvo::MonitorInfo m;
  m.width = m.workWidth = p_workWidth;
  m.height = m.workHeight = p_workHeight;
  m.scale = p_scale;
  return m;
}

TEST(MainFrame, GeometryFromThePrimaryWorkArea) {
  struct Case {
    int32_t workWidth, workHeight;
    float scale;
    int32_t x, y, width, height;
  };
  const Case cases[] = {
      {2560, 1400, 1.0f, 256, 140, 2016, 1120},  // height-bound: 1.8 x 1120
      {2560, 1400, 2.0f, 256, 140, 1008, 560},
      {1600, 900, 1.0f, 160, 90, 1280, 720},     // width-bound
      {1920, 1080, 1.5f, 192, 108, 1024, 576},
  };
  for (const Case& c : cases) {
    const orvo::MainFrameGeometry g = orvo::mainFrameGeometry(monitor(c.workWidth, c.workHeight, c.scale));
    EXPECT_EQ(g.x, c.x);
    EXPECT_EQ(g.y, c.y);
    EXPECT_EQ(g.width, c.width) << c.workWidth << "x" << c.workHeight << " at " << c.scale;
    EXPECT_EQ(g.height, c.height);
  }
}

TEST(MainFrame, SavedPlacementNeedsTwoHundredPixelsOnAMonitor) {
  platform::HeadlessDesktop desktop;  // one 1920 x 1080 monitor
  EXPECT_TRUE(orvo::savedPlacementUsable(desktop, true, 100, 100, 200, 200));
  EXPECT_FALSE(orvo::savedPlacementUsable(desktop, false, 100, 100, 200, 200)) << "not remembered";
  EXPECT_FALSE(orvo::savedPlacementUsable(desktop, true, 100, 100, 199, 400));
  // 20 pixels of overlap on each axis are enough, 19 are not.
  EXPECT_TRUE(orvo::isRectOnAnyMonitor(desktop, 1900, 500, 300, 300));
  EXPECT_FALSE(orvo::isRectOnAnyMonitor(desktop, 1901, 500, 300, 300));
  EXPECT_FALSE(orvo::isRectOnAnyMonitor(desktop, -281, 500, 300, 300));
  EXPECT_FALSE(orvo::isRectOnAnyMonitor(desktop, 10, 10, -1, 300));
}

TEST(MainFrame, SavedPlacementIsCutAndMovedOntoTheMonitors) {
  platform::HeadlessDesktop desktop;  // one 1920 x 1080 monitor
  struct Case {
    orvo::MainFrameGeometry saved, fitted;
  };
  const Case cases[] = {
      {{100, 100, 1280, 720}, {100, 100, 1280, 720}},  // fits: as saved
      {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}},        // the whole work area
      {{0, 0, 60000, 60000}, {0, 0, 1920, 1080}},      // no screen shows it; the system refuses it
      {{50, 60, 2147483647, 900}, {0, 60, 1920, 900}},  // cut to the screen's width, then moved onto it
      // Saved on a larger screen: the same size, moved back until its far edges are on screen.
      {{1000, 500, 1280, 720}, {640, 360, 1280, 720}},
      {{-300, -40, 800, 600}, {0, 0, 800, 600}},
      {{1600, 900, 1920, 1080}, {0, 0, 1920, 1080}},
  };
  for (const Case& c : cases) {
    const orvo::MainFrameGeometry got = orvo::fitToDesktop(desktop, c.saved);
    EXPECT_EQ(got.x, c.fitted.x);
    EXPECT_EQ(got.y, c.fitted.y);
    EXPECT_EQ(got.width, c.fitted.width) << c.saved.width << "x" << c.saved.height;
    EXPECT_EQ(got.height, c.fitted.height) << c.saved.width << "x" << c.saved.height;
  }
}

TEST(MainFrame, SavedRestoreRectMustLieOnAMonitorAndFitIt) {
  platform::HeadlessDesktop desktop;  // one 1920 x 1080 monitor
  struct Case {
    int32_t x, y, width, height;
    bool usable;
  };
  const Case cases[] = {
      {100, 100, 1024, 768, true},   {0, 0, 1920, 1080, true},
      {5000, 100, 800, 600, false},  // on a monitor since removed: restored off every screen
      {-2000, 100, 800, 600, false}, {100, 100, 60000, 600, false}, {100, 100, 800, 199, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(orvo::savedRestoreRectUsable(desktop, c.x, c.y, c.width, c.height), c.usable)
        << c.width << "x" << c.height << " at " << c.x << "," << c.y;
}

TEST(MainFrame, CreatedHiddenWithTheProgramTitle) {
  platform::HeadlessDesktop desktop;
  orvo::setDesktop(&desktop);
  orvo::UIFrame* frame = orvo::createMainFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(orvo::UIFrame::getMainFrame(), frame);
  EXPECT_TRUE(frame->isHidden());
  auto* headless = static_cast<platform::HeadlessFrame*>(frame);
  EXPECT_EQ(headless->title(), orvo::kMainFrameTitle);
  EXPECT_EQ(frame->getWindowX(), 192);
  EXPECT_EQ(frame->getWindowY(), 108);
  EXPECT_EQ(frame->getClientWidth(), 1536);
  EXPECT_EQ(frame->getClientHeight(), 864);
  EXPECT_EQ(frame->getBorderX(), 3);
  EXPECT_FALSE(frame->getHasCaption());
  orvo::UIFrame::destroyAllFrames();
  orvo::setDesktop(nullptr);
}

}  // namespace
