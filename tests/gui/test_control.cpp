// The control tree on the CPU: children, hit search in its three modes, coordinate helpers,
// undo labels, tooltips from the text database, the walks (with a handler removing its own
// control), labels' and image boxes' layout sizes, picking, and the window defaults.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/actionnames.h"
#include "core/event.h"
#include "core/eventqueue.h"
#include "core/log.h"
#include "gui/control.h"
#include "gui/fontsheets.h"
#include "gui/imagebox.h"
#include "gui/input.h"
#include "gui/text.h"
#include "gui/valuetracker.h"
#include "gui/window.h"
#include "resource/resource.h"
#include "testutil/tempdir.h"

using orvo::Control;
using orvo::SmartReference;

namespace {

// Controls load their default font and skins through the caches, whose GPU objects must go
// before the shared device does: every test of this program ends with the caches emptied.
class CacheCleaner : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    orvo::clearFontSheetCache();
    orvo::releaseAllResources();
  }
};
const bool g_cleanerInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new CacheCleaner);
  return true;
}();

SmartReference<Control> box(float p_x0, float p_y0, float p_x1, float p_y1, Control* p_control = nullptr) {
  SmartReference<Control> c(p_control ? p_control : new Control);
  orvo::GUIQuad q;
  q.setRect(p_x0, p_y0, p_x1, p_y1);
  c->setQuad(q);
  return c;
}

TEST(Control, ChildrenAddedOnceRemovedInOrderAndOrphanedWithTheirParent) {
  SmartReference<Control> parent = box(0, 0, 10, 10);
  SmartReference<Control> a = box(0, 0, 1, 1), b = box(0, 0, 1, 1), c = box(0, 0, 1, 1);
  EXPECT_TRUE(parent->addChild(SmartReference<Control>(a)));
  EXPECT_FALSE(parent->addChild(SmartReference<Control>(a)));  // already there
  EXPECT_FALSE(parent->addChild(nullptr));
  EXPECT_TRUE(parent->addChild(SmartReference<Control>(b)));
  EXPECT_TRUE(parent->addChild(SmartReference<Control>(c)));
  EXPECT_EQ(parent->childCount(), 3u);
  EXPECT_EQ(a->refCount(), 2);  // the list and this test

  SmartReference<Control> stranger = box(0, 0, 1, 1);
  EXPECT_FALSE(parent->removeChild(SmartReference<Control>(stranger)));
  EXPECT_EQ(stranger->refCount(), 1);  // the passed reference was released
  EXPECT_TRUE(b->removeFromParent());
  EXPECT_EQ(b->getParent(), nullptr);
  EXPECT_EQ(parent->getChild(0), a);
  EXPECT_EQ(parent->getChild(1), c);
  EXPECT_EQ(parent->getChild(2), nullptr);
  EXPECT_FALSE(b->removeFromParent());

  parent->removeAllChildren();
  EXPECT_EQ(parent->childCount(), 0u);
  EXPECT_EQ(a->getParent(), nullptr);
  parent->addChild(SmartReference<Control>(a));
  parent = nullptr;  // the destructor orphans the child that outlives it
  EXPECT_EQ(a->getParent(), nullptr);
  EXPECT_EQ(a->refCount(), 1);
}

TEST(Control, HitTestInclusiveEdgesAndFindControlModes) {
  SmartReference<Control> root = box(0, 0, 100, 100);
  SmartReference<Control> panel = box(10, 10, 50, 50);
  SmartReference<Control> sticking = box(30, 30, 80, 80);  // in panel space: sticks out
  SmartReference<Control> under = box(0, 0, 20, 20), over = box(10, 10, 30, 30);
  SmartReference<Control> popup = box(60, 60, 90, 90);
  popup->setHitLayer(1);
  panel->addChild(SmartReference<Control>(sticking));
  panel->addChild(SmartReference<Control>(under));
  panel->addChild(SmartReference<Control>(over));
  sticking->addChild(SmartReference<Control>(popup));  // far outside its parents
  root->addChild(SmartReference<Control>(panel));

  for (auto [x, y] : {std::pair{10.0f, 10.0f}, {50.0f, 50.0f}, {10.0f, 50.0f}, {50.0f, 10.0f}})
    EXPECT_TRUE(panel->hitTest(x, y)) << x << "," << y;
  EXPECT_FALSE(panel->hitTest(50.01f, 30));
  panel->setHitTestable(false);
  EXPECT_FALSE(panel->hitTest(30, 30));
  panel->setHitTestable(true);

  struct Case {
    float x, y;
    int mode;
    Control* want;
  };
  const Case cases[] = {
      {25, 25, 0, over.get()},      // the later of two overlapping siblings
      {12, 12, 0, under.get()},
      {45, 45, 0, sticking.get()},  // inside the panel
      {70, 70, 0, root.get()},      // the part sticking out cannot be hit
      {5, 5, 0, root.get()},
      {150, 150, 0, nullptr},
      {115, 115, 1, popup.get()},   // popup at 10+30+60..90 in root space
      {115, 115, 2, popup.get()},
      {25, 25, 1, nullptr},         // mode 1 finds only pop-ups
      {25, 25, 2, over.get()},
  };
  for (const Case& c : cases) {
    SmartReference<Control> found = Control::findControlAt(root.get(), c.x, c.y, c.mode);
    EXPECT_EQ(found.get(), c.want) << c.x << "," << c.y << " mode " << c.mode;
  }
  over->setHidden(true);
  EXPECT_EQ(Control::findControlAt(root.get(), 25, 25, 0).get(), under.get());
}

TEST(Control, CoordinatesResizeAndLayoutSize) {
  SmartReference<Control> root = box(5, 7, 200, 200);
  SmartReference<Control> mid = box(10, 20, 100, 100), leaf = box(3, 4, 30, 40);
  root->addChild(SmartReference<Control>(mid));
  mid->addChild(SmartReference<Control>(leaf));
  float x = 50, y = 60;
  Control::toLocal(leaf.get(), x, y);
  EXPECT_FLOAT_EQ(x, 50 - 5 - 10 - 3);
  EXPECT_FLOAT_EQ(y, 60 - 7 - 20 - 4);
  Control::toRoot(leaf.get(), x, y);
  EXPECT_FLOAT_EQ(x, 50);
  EXPECT_FLOAT_EQ(y, 60);
  leaf->toParentLocal(x, y);
  EXPECT_FLOAT_EQ(x, 50 - 15);
  EXPECT_FLOAT_EQ(y, 60 - 27);

  // A control asking for 12 x 9 keeps its bottom-left corner.
  struct Sized : Control {
    void getLayoutSize(float& w, float& h, bool& sx, bool& sy) override { w = 12, h = 9, sx = sy = false; }
  };
  SmartReference<Control> sized = box(3, 4, 30, 40, new Sized);
  sized->resizeToFit();
  const orvo::GUIQuad& q = sized->getQuad();
  EXPECT_EQ(q.left(), 3);
  EXPECT_EQ(q.bottom(), 4);
  EXPECT_EQ(q.right(), 15);
  EXPECT_EQ(q.top(), 13);

  float w, h;
  bool sx, sy;
  leaf->setStretch(true, false);
  leaf->getLayoutSize(w, h, sx, sy);
  EXPECT_EQ(w, 27);
  EXPECT_EQ(h, 36);
  EXPECT_TRUE(sx);
  EXPECT_FALSE(sy);
}

TEST(Control, UndoLabelFromNearestAncestorFirstNameWins) {
  orvo::takePendingActionName();
  SmartReference<Control> panel = box(0, 0, 1, 1), inner = box(0, 0, 1, 1), leaf = box(0, 0, 1, 1);
  panel->setUndoLabel("Panel edit");
  panel->addChild(SmartReference<Control>(inner));
  inner->addChild(SmartReference<Control>(leaf));
  SmartReference<Control> lone = box(0, 0, 1, 1);
  lone->recordUndoLabel();  // no label anywhere: nothing
  EXPECT_EQ(orvo::takePendingActionName(), "");

  leaf->recordUndoLabel();
  inner->setUndoLabelFormatted("Inner %d", 2);
  inner->recordUndoLabel();  // a name is already pending
  EXPECT_EQ(orvo::takePendingActionName(), "Panel edit");
  leaf->recordUndoLabel();
  EXPECT_EQ(orvo::takePendingActionName(), "Inner 2");

  leaf->setText(nullptr);
  leaf->setTextFormatted("%s=%d", "n", 5);
  EXPECT_STREQ(leaf->getText(), "n=5");
  const std::string longText(3000, 'x');
  leaf->setTextFormatted("%s!", longText.c_str());  // past the first buffer
  EXPECT_EQ(std::string(leaf->getText()), longText + "!");
}

TEST(Control, TooltipsLiteralOrFromTheDatabase) {
  kvtest::TempDir dir;
  std::ofstream(dir.file("a.txt")) << "save_button;Save the scene\n";

  orvo::clearTooltipDatabase();
  SmartReference<Control> c = box(0, 0, 1, 1);
  c->setTooltip("save_button", false);  // no database yet
  EXPECT_EQ(c->getTooltip(), nullptr);

  ASSERT_TRUE(orvo::loadTooltipDatabaseFile(dir.file("a.txt").c_str()));
  c->setTooltip("save_button", false);
  ASSERT_NE(c->getTooltip(), nullptr);
  EXPECT_EQ(c->getTooltip()->text, "Save the scene");
  SmartReference<Control> d = box(0, 0, 1, 1);
  d->setTooltip("save_button", false);
  EXPECT_EQ(d->getTooltip().get(), c->getTooltip().get());  // one shared object per key
  d->setTooltip("nope", false);
  EXPECT_EQ(d->getTooltip(), nullptr);
  d->setTooltip("", false);
  EXPECT_EQ(d->getTooltip(), nullptr);
  std::string temporary = "Literal text";
  d->setTooltip(temporary.c_str(), true);
  temporary = "changed";
  EXPECT_EQ(d->getTooltip()->text, "Literal text");  // a literal is copied
  d->setTooltip(nullptr, true);
  EXPECT_EQ(d->getTooltip()->text, "");
  orvo::clearTooltipDatabase();
}

TEST(Control, ShippedTooltipDatabaseLoads) {
  ASSERT_TRUE(orvo::loadTooltipDatabase());
  orvo::clearTooltipDatabase();
}

struct Recorder : Control {
  explicit Recorder(std::vector<std::string>* p_log, const char* p_name, bool p_shortcuts = true)
      : log(p_log), accepts(p_shortcuts) {
    name = p_name;
  }
  void animateSelf() override { log->push_back("anim " + name); }
  void handleShortcut(const orvo::Input&) override { log->push_back("key " + name); }
  bool acceptsShortcuts() override { return accepts; }
  void handleEvent(orvo::Event*) override {
    log->push_back("event " + name);
    if (removeSelf) removeFromParent();
  }
  std::vector<std::string>* log;
  std::string name;
  bool accepts;
  bool removeSelf = false;
};

TEST(Control, WalksVisitInOrderSkipRefusingSubtreesAndSurviveRemoval) {
  std::vector<std::string> log;
  SmartReference<Control> root(new Recorder(&log, "root"));
  auto* a = new Recorder(&log, "a", false);
  auto* b = new Recorder(&log, "b");
  root->addChild(SmartReference<Control>(a));
  root->addChild(SmartReference<Control>(b));
  a->addChild(SmartReference<Control>(new Recorder(&log, "a1")));
  b->setHidden(true);  // animation reaches hidden controls too

  Control::animateTree(root.get());
  EXPECT_EQ(log, (std::vector<std::string>{"anim root", "anim a", "anim a1", "anim b"}));
  log.clear();
  orvo::Input input;
  Control::broadcastShortcut(root.get(), input);
  EXPECT_EQ(log, (std::vector<std::string>{"key root", "key b"}));
  log.clear();

  // Through the event delivery: a handler removing its own control mid-walk.
  a->removeSelf = true;
  orvo::ControlEventReceiver receiver(root.get());
  SmartReference<orvo::Event> event(new orvo::Event);
  receiver.handleEvent(*event);
  EXPECT_EQ(log, (std::vector<std::string>{"event root", "event a", "event a1"}));
  EXPECT_EQ(root->childCount(), 1u);
}

TEST(TextLabel, FixedWidthReplacesMeasuredWidthAndStretch) {
  SmartReference<orvo::Text> label(new orvo::Text("Some label"));
  EXPECT_EQ(label->typeCode(), orvo::controlCode("TEXT"));
  EXPECT_STREQ(label->getText(), "Some label");
  label->setStretch(true, true);
  float w = 0, h = 0;
  bool sx = false, sy = false;
  label->getLayoutSize(w, h, sx, sy);
  EXPECT_TRUE(sx);
  label->setFixedWidth(120);
  label->getLayoutSize(w, h, sx, sy);
  EXPECT_EQ(w, 120);
  EXPECT_FALSE(sx);
  EXPECT_TRUE(sy);
  EXPECT_STREQ(SmartReference<orvo::Text>(new orvo::Text(nullptr))->getText(), "");
}

TEST(ImageBox, PicksClampedFractionsAndDragPickSetting) {
  SmartReference<Control> parent = box(100, 100, 300, 300);
  SmartReference<orvo::ImageBox> image(new orvo::ImageBox(false));
  orvo::GUIQuad q;
  q.setRect(10, 20, 110, 70);  // 100 x 50 in the parent
  image->setQuad(q);
  parent->addChild(SmartReference<Control>(image.get()));
  int picks = 0;
  image->onPick = [&picks] { ++picks; };
  orvo::Input input;
  struct Case {
    float x, y, u, v;
  };
  // Root space: the box spans x 110..210, y 120..170; the edges themselves are inside.
  for (const Case& c : {Case{160, 145, 0.5f, 0.5f}, Case{50, 145, 0, 0.5f}, Case{135, 400, 0.25f, 1},
                        Case{210, 120, 1, 0}}) {
    image->onMouseDown(Control::LEFT, c.x, c.y, input);
    EXPECT_FLOAT_EQ(image->pickU, c.u) << c.x;
    EXPECT_FLOAT_EQ(image->pickV, c.v) << c.y;
  }
  EXPECT_EQ(picks, 4);
  image->onMouseDown(Control::RIGHT, 160, 145, input);
  EXPECT_EQ(picks, 4);
  image->onMouseDrag(Control::LEFT, 110, 120, 0, 0, input);
  EXPECT_FLOAT_EQ(image->pickU, 0);
  // The plain callback sees every pick with its user pointer and the box's pick position.
  struct Seen {
    int calls = 0;
    float u = -1, v = -1;
  } seen;
  image->setPickFunction(
      [](orvo::ImageBox*, void* p_user, const float* p_position) {
        Seen* s = static_cast<Seen*>(p_user);
        ++s->calls;
        s->u = p_position[0];
        s->v = p_position[1];
      },
      &seen);
  image->disablePicking();
  image->onMouseDrag(Control::LEFT, 160, 145, 0, 0, input);
  EXPECT_FLOAT_EQ(image->pickU, 0);
  EXPECT_EQ(picks, 5);
  EXPECT_EQ(seen.calls, 0) << "a drag with picking disabled reports nothing";
  image->onMouseDown(Control::LEFT, 185, 170, input);
  EXPECT_EQ(picks, 6);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_FLOAT_EQ(seen.u, 0.75f);
  EXPECT_FLOAT_EQ(seen.v, 1.0f);
  EXPECT_EQ(image->pickPosition(), &image->pickU);

  float w, h;
  bool sx, sy;
  image->setTexture(nullptr);
  image->getLayoutSize(w, h, sx, sy);  // no texture: the control's own size
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 50);
}

TEST(Window, DefaultsAndDockingFlags) {
  SmartReference<orvo::Window> window(new orvo::Window());
  EXPECT_EQ(window->typeCode(), orvo::controlCode("WIND"));
  EXPECT_STREQ(window->getText(), "");
  EXPECT_EQ(window->getMinWidth(), 64);
  EXPECT_EQ(window->getMinHeight(), 64);
  EXPECT_EQ(window->getPreferredWidth(), 0);
  EXPECT_EQ(window->getPreferredHeight(), 0);
  EXPECT_TRUE(window->isMovable() && window->isFixed() && window->isDockable() && window->isHideOnClose());
  EXPECT_FALSE(window->isPinned());
  window->pinned = true;
  window->clearDockingFlags();
  EXPECT_FALSE(window->isMovable() || window->isFixed() || window->isDockable());
  EXPECT_TRUE(window->isPinned() && window->isHideOnClose());
  EXPECT_STREQ(SmartReference<orvo::Window>(new orvo::Window("Scene"))->getText(), "Scene");
}

TEST(ValueTracker, IsAControlWithItsSceneChangeMode) {
  SmartReference<orvo::ValueTracker> tracker(new orvo::ValueTracker);
  SmartReference<Control> parent = box(0, 0, 10, 10);
  EXPECT_TRUE(parent->addChild(SmartReference<Control>(tracker.get())));
  tracker->setSceneChangeMode(2);
  EXPECT_EQ(static_cast<Control*>(tracker.get())->sceneChangeMode, 2);
  EXPECT_EQ(tracker->typeCode(), orvo::controlCode("VTRC"));
}

}  // namespace
