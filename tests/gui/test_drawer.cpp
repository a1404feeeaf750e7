// Drawer: its size closed and open, its window laying out again on a toggle, clicks on the
// title bar only, and setOpen to the current state calling nothing.
#include <gtest/gtest.h>

#include "gui/autowindow.h"
#include "gui/drawer.h"

namespace {

using orvo::AutoWindow;
using orvo::Control;
using orvo::Drawer;
using orvo::SmartReference;

// A 300 by 400 AutoWindow holds one Drawer, whose content is an inner AutoWindow around a 50 by 40
// box. The tests act through setOpen or clickAt, then read the drawer's height, its child count
// and the toggle count. The onToggle callback captures this, so a Fixture must stay where it was
// built.
struct Fixture {
  Fixture() : window(new AutoWindow("panel")), drawer(new Drawer("Lights")) {
    SmartReference<AutoWindow> content(new AutoWindow);
    SmartReference<Control> box(new Control);
    orvo::GUIQuad q;
    q.setRect(0, 0, 50, 40);
    box->setQuad(q);
    content->add(box);
    content->layout();
    // Read before the move below empties the local reference, and before the drawer has placed the
    // content.
    contentHeight = content->contentHeight;
    drawer->setContent(std::move(content));
    drawer->onToggle = [this]() { ++toggles; };
    window->add(SmartReference<Control>(drawer.get()));
    q.setRect(0, 0, 300, 400);
    window->setQuad(q);
  }
  float drawerHeight() const { return drawer->getQuad().height(); }
  // p_localY counts upwards from the drawer's bottom edge, so 5 lands on the content and the open
  // height minus 2 on the title bar. Both events go straight to the drawer, with no dispatcher
  // between.
  void clickAt(float p_localY, Control::MouseButton p_button = Control::LEFT) {
    float x = drawer->getQuad().left() + 20.0f, y = drawer->getQuad().bottom() + p_localY;
    drawer->onMouseDown(p_button, x, y, input);
    drawer->onMouseUp(p_button, x, y, input);
  }
  SmartReference<AutoWindow> window;
  SmartReference<Drawer> drawer;
  orvo::Input input;
  float contentHeight = 0.0f;
  int toggles = 0;
};

TEST(Drawer, ClosedIsTitleHighOpenAddsTheContentAndTheWindowLaysOutAgain) {
  Fixture f;
  const float title = f.drawer->titleHeight();
  EXPECT_FLOAT_EQ(f.drawerHeight(), title + f.contentHeight);
  EXPECT_EQ(f.drawer->childCount(), 1u);
  f.drawer->setOpen(false);
  EXPECT_FLOAT_EQ(f.drawerHeight(), title) << "the window placed the drawer again";
  // Closing detaches the content from the child list, yet the drawer keeps it for the next
  // setOpen(true).
  EXPECT_EQ(f.drawer->childCount(), 0u);
  EXPECT_EQ(f.toggles, 1);
  f.drawer->setOpen(false);
  EXPECT_EQ(f.toggles, 1) << "already closed: no toggle";
  f.drawer->setOpen(true);
  EXPECT_FLOAT_EQ(f.drawerHeight(), title + f.contentHeight);
  EXPECT_FLOAT_EQ(f.drawer->getContent()->getQuad().top(), f.contentHeight) << "content fills below the title";
}

TEST(Drawer, OnlyALeftClickOnTheTitleBarOfAnEnabledDrawerToggles) {
  Fixture f;
  // Measured while open; it stays valid because only the last click closes the drawer.
  const float top = f.drawerHeight();
  f.clickAt(5.0f);  // on the content
  EXPECT_TRUE(f.drawer->isOpen());
  f.clickAt(top - 2.0f, Control::RIGHT);
  EXPECT_TRUE(f.drawer->isOpen());
  f.drawer->setEnabled(false);
  f.clickAt(top - 2.0f);
  EXPECT_TRUE(f.drawer->isOpen());
  f.drawer->setEnabled(true);
  f.clickAt(top - 2.0f);
  EXPECT_FALSE(f.drawer->isOpen());
  EXPECT_EQ(f.toggles, 1);
}

}  // namespace
