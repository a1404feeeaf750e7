// Small containers below the dispatcher: the lockable control's veil order, the disclosure
// panel's arrow without content, the double-click text's end-of-edit rule near the start
// of its double-click window, and a scroll box taken out while a button is held.
#include <gtest/gtest.h>

#include "controlfixture.h"

#include "gui/discloseable.h"
#include "gui/guiclock.h"
#include "gui/lockablecontrol.h"
#include "gui/scrollbox.h"
#include "gui/window.h"

namespace {

using orvo::Control;
using orvo::SmartReference;

TEST(ScrollBox, ABoxTakenOutWhileItsDownButtonIsHeldDoesNotScrollByItselfWhenBack) {
  SmartReference<orvo::ScrollBox> box(new orvo::ScrollBox);
  SmartReference<Control> content(new Control);
  orvo::GUIQuad q;
  q.setRect(0, 0, 150, 400);
  content->setQuad(q);
  box->setContent(content);
  orvo::testing::Placed p(SmartReference<Control>(box.get()), 0, 0, 200, 100);
  orvo::Input input;
  box->onMouseDown(Control::LEFT, p.rootX(box->getQuad().width() - 1), p.rootY(1), input);  // the down button
  orvo::advanceGUIClock(0.1f);
  box->animateSelf();
  const float held = box->getScrollOffset();
  ASSERT_GT(held, 0.0f) << "the held down button scrolls";
  box->removeFromParent();  // its release never comes
  p.parent->addChild(SmartReference<Control>(box.get()));
  orvo::advanceGUIClock(0.1f);
  box->animateSelf();
  EXPECT_EQ(box->getScrollOffset(), held) << "back in a panel, the box stays where it was";
}

TEST(LockableControl, TheVeilStaysTheLastChildWhileLockedAndGoesWithTheLock) {
  SmartReference<orvo::LockableControl> lockable(new orvo::LockableControl);
  lockable->setQuad(orvo::GUIQuad::rect(0, 0, 120, 80));
  SmartReference<Control> first(new Control), second(new Control);
  lockable->setContent(first);
  lockable->setLocked(true);
  Control* veil = lockable->getVeil().get();
  ASSERT_EQ(lockable->childCount(), 2u);
  EXPECT_EQ(lockable->getChild(1).get(), veil);
  EXPECT_FLOAT_EQ(veil->getQuad().width(), 120.0f);
  EXPECT_FLOAT_EQ(veil->getQuad().height(), 80.0f);

  lockable->setContent(second);
  ASSERT_EQ(lockable->childCount(), 2u);
  EXPECT_EQ(lockable->getChild(0).get(), second.get()) << "the old content left";
  EXPECT_EQ(lockable->getChild(1).get(), veil) << "replacing the content keeps the veil on top";

  lockable->setLocked(false);
  ASSERT_EQ(lockable->childCount(), 1u);
  EXPECT_EQ(lockable->getChild(0).get(), second.get());
}

TEST(Discloseable, TheArrowShowsOnlyWithContentAndTheContentIsAChildOnlyWhileItShows) {
  SmartReference<orvo::Discloseable> panel(new orvo::Discloseable);
  panel->animate = false;
  panel->setQuad(orvo::GUIQuad::rect(0, 0, 200, 23));
  EXPECT_TRUE(panel->getArrow()->isHidden());
  SmartReference<Control> content(new Control);
  content->setQuad(orvo::GUIQuad::rect(0, 0, 50, 40));
  panel->setContent(content);
  EXPECT_FALSE(panel->getArrow()->isHidden());
  EXPECT_EQ(content->parentControl(), nullptr) << "closed: not a child";
  panel->setOpen(true);
  panel->animateSelf();
  EXPECT_EQ(content->parentControl(), panel.get());
  float w = 0, h = 0;
  bool sx = false, sy = false;
  panel->getLayoutSize(w, h, sx, sy);
  EXPECT_FLOAT_EQ(h, 18.0f + 5.0f + 42.0f);
  panel->setOpen(false);
  panel->animateSelf();
  EXPECT_EQ(content->parentControl(), nullptr);
}

// An edit that starts while the double-click window is still above 0.3 s (the second click
// within 0.033 s of the first) ends without telling editEndCallback; a later one tells it.
TEST(DoubleClickText, EditEndIsToldOnlyOnceTheWindowFellTo0_3) {
  struct Case {
    float gap;
    int editEnds;
  };
  for (const Case& c : {Case{0.02f, 0}, Case{0.1f, 1}}) {
    SmartReference<Control> parent(new Control);
    SmartReference<orvo::DoubleClickText> text(new orvo::DoubleClickText);
    parent->addChild(SmartReference<Control>(text.get()));
    int firsts = 0, ends = 0;
    text->firstClickCallback = [&firsts]() { ++firsts; };
    text->editEndCallback = [&ends]() { ++ends; };
    text->setFocused(true);
    EXPECT_FALSE(text->isEditing());
    orvo::advanceGUIClock(c.gap);
    text->animateSelf();
    text->setFocused(true);
    EXPECT_TRUE(text->isEditing()) << c.gap;
    // A later click into the text while it is edited keeps the edit.
    orvo::advanceGUIClock(1.0f);
    text->setFocused(true);
    EXPECT_TRUE(text->isEditing()) << c.gap;
    text->setFocused(false);
    EXPECT_EQ(firsts, 1) << c.gap;
    EXPECT_EQ(ends, c.editEnds) << c.gap;
  }
}

}  // namespace
