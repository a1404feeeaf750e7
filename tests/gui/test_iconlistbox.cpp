// Icon list box on the headless desktop: the largest icon size whose menu fits below the box is
// taken; when none fits, the middle one and the menu opens above the box, never above the top of
// the work area.
#include <gtest/gtest.h>

#include "core/timesource.h"
#include "gui/desktop.h"
#include "gui/framegui.h"
#include "gui/guiclock.h"
#include "gui/guiroot.h"
#include "gui/iconlistbox.h"
#include "gui/uiframe.h"
#include "headlessdesktop/headlessdesktop.h"

namespace {

using orvo::Control;
using orvo::SmartReference;
using orvo::UIFrame;

class IconListBoxTest : public ::testing::Test {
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
    box = new orvo::IconListBox;
    for (int i = 0; i < 30; ++i) box->addItem(("item " + std::to_string(i)).c_str(), nullptr);
    box->setMenuIconSize0(64, 64);
    box->setMenuIconSize1(32, 32);
    box->setMenuIconSize2(16, 16);
    main->getRoot()->addChild(SmartReference<Control>(box.get()));
  }
  void TearDown() override {
    box = nullptr;
    // The open menu holds the keyboard focus: the routing lets go of it before the frames go.
    orvo::resetGUIRouting();
    UIFrame::destroyAllFrames();
    orvo::setDesktop(nullptr);
    clock.uninstall();
  }
  // Presses the box placed with its bottom at root y; the open menu's frame.
  UIFrame* openAt(float p_bottom) {
    orvo::GUIQuad q;
    q.setRect(100, p_bottom, 300, p_bottom + 20);
    box->setQuad(q);
    orvo::Input input;
    box->onMouseDown(Control::LEFT, 200, p_bottom + 10, input);
    return box->menu()->getFrame();
  }

  platform::HeadlessDesktop desktop;
  orvo::ManualClock clock{100.0};
  UIFrame* main = nullptr;
  SmartReference<orvo::IconListBox> box;
};

TEST_F(IconListBoxTest, TakesTheLargestIconSizeThatFitsBelow) {
  // 980 pixels below the box on the 1080-pixel screen: 30 rows of 16 + 6 fit, of 32 + 6 not.
  UIFrame* frame = openAt(500);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(box->menu()->rowIconHeight, 16.0f);
  EXPECT_EQ(frame->getWindowY(), 100) << "below the box";
}

TEST_F(IconListBoxTest, NoSizeFitsTheMiddleOneOpensAbove) {
  UIFrame* frame = openAt(100);  // 580 pixels below: not even 30 rows of 22
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(box->menu()->rowIconHeight, 32.0f);
  // 30 rows of 38 do not fit in the 480 pixels above the box either: the list starts at the top
  // of the work area instead of above the screen.
  EXPECT_EQ(frame->getWindowY(), 0) << "not above the work area's top";
}

}  // namespace
