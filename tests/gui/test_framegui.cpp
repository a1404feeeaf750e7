// Input dispatch over a control tree: presses, releases and capture, hover, drags handed to
// controls that take held buttons, the wheel, key bubbling, Tab focus, shortcuts, the context
// menu walk and the tooltip timer on the virtual GUI clock.
//
//   root (0,0)-(400,300)
//   +-- panel (10,10)-(210,210)
//   |   +-- a   (10,10)-(60,40)     tab
//   |   +-- b   (70,10)-(120,40)
//   |   +-- c   (130,10)-(180,40)   tab
//   |   +-- wheel (10,100)-(190,190) handles the wheel
//   |       +-- inner (10,10)-(50,50)
//   +-- button (300,10)-(360,40) "Go"
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gui/button.h"
#include "gui/control.h"
#include "gui/framegui.h"
#include "gui/guiclock.h"
#include "gui/input.h"

namespace {

using orvo::Control;
using orvo::Input;
using orvo::SmartReference;

// The tests steer an Input pass by pass through FrameGUI::dispatchInput, and the controls and
// service callbacks append what reaches them to this one list. Comparing it whole checks the order
// of events as well as their presence, and shows that nothing else was called. It outlives each
// fixture, so SetUp clears it.
std::vector<std::string> g_log;

// Records each event as "name.event", with the button index or wheel delta after a colon, so a
// right press on a is "a.down:2". The flags, all off at first, choose what the box tells the
// dispatcher; a test switches on just the behaviour it needs.
class Box : public Control {
 public:
  Box(const char* p_name, float p_l, float p_b, float p_r, float p_t) : name(p_name) {
    orvo::GUIQuad q;
    q.setPositions(p_l, p_b, p_r, p_t);
    setQuad(q);
  }
  void onMouseDown(MouseButton p_b, float, float, const Input&) override { log("down:" + std::to_string(p_b)); }
  void onMouseUp(MouseButton p_b, float, float, const Input&) override { log("up:" + std::to_string(p_b)); }
  void onMouseDrag(MouseButton p_b, float, float, float, float, const Input&) override {
    log("drag:" + std::to_string(p_b));
  }
  void onMouseMove(float, float, float, float, const Input&) override { log("move"); }
  void setHovered(bool p_on) override {
    // The base call keeps the control's real hover state, which isHovered reads later; logging
    // alone would lose it.
    Control::setHovered(p_on);
    log(p_on ? "hover:1" : "hover:0");
  }
  void setFocused(bool p_on) override {
    Control::setFocused(p_on);
    log(p_on ? "focus:1" : "focus:0");
  }
  bool onKeyDown(const Input&) override {
    log("key");
    // False lets the key go on to the parent, true ends the bubbling there.
    return handlesKeys;
  }
  void onTextInput(const char* p_text) override { log(std::string("text:") + p_text); }
  bool onMouseWheel(float p_delta, const Input&) override {
    log("wheel:" + std::to_string(static_cast<int>(p_delta)));
    return handlesWheel;
  }
  void handleShortcut(const Input&) override { log("shortcut"); }
  bool acceptsTabFocus() override { return tab; }
  bool capturesShortcuts() override { return capturing; }
  bool takesHeldButton() override { return takesHeld; }
  orvo::ContextMenu* getContextMenu(float, float, const Input&) override {
    log("menu?");
    // Null sends the search on to the parent, so the log shows how far up the walk went.
    return menu;
  }
  void log(const std::string& p_event) { g_log.push_back(name + "." + p_event); }

  std::string name;
  bool tab = false, capturing = false, takesHeld = false, handlesKeys = false, handlesWheel = false;
  orvo::ContextMenu* menu = nullptr;
};

// Builds the tree drawn at the top of the file anew for each test and replaces the frame services
// with recording stubs. Routing state and services are global, so SetUp and TearDown both reset
// them; the stubs capture this and must not outlive the fixture.
struct Dispatch : ::testing::Test {
  void SetUp() override {
    orvo::resetGUIRouting();
    orvo::frameGUIServices() = {};
    orvo::frameGUIServices().isFrameActive = [this](orvo::UIFrame*) { return active; };
    orvo::frameGUIServices().broadcastShortcut = [](const Input&) { g_log.push_back("windows.shortcut"); };
    g_log.clear();
    root = new Box("root", 0, 0, 400, 300);
    panel = add(root, new Box("panel", 10, 10, 210, 210));
    a = add(panel, new Box("a", 10, 10, 60, 40));
    b = add(panel, new Box("b", 70, 10, 120, 40));
    c = add(panel, new Box("c", 130, 10, 180, 40));
    wheel = add(panel, new Box("wheel", 10, 100, 190, 190));
    inner = add(wheel, new Box("inner", 10, 10, 50, 50));
    a->tab = c->tab = true;
    wheel->handlesWheel = true;
    button = new orvo::Button("Go");
    orvo::GUIQuad q;
    q.setPositions(300, 10, 360, 40);
    button->setQuad(q);
    button->clickCallback = [](orvo::Button*) { g_log.push_back("button.click"); };
    root->addChild(SmartReference<Control>(button.get()));
    gui = std::make_unique<orvo::FrameGUI>(nullptr, SmartReference<Control>(root.get()));
  }
  void TearDown() override {
    orvo::resetGUIRouting();
    orvo::frameGUIServices() = {};
  }
  // The parent takes a reference before the raw pointer is returned, and the caller's
  // SmartReference member then takes another. That second one keeps a box alive when a test
  // removes it from the tree.
  static Box* add(const SmartReference<Box>& p_parent, Box* p_child) {
    p_parent->addChild(SmartReference<Control>(p_child));
    return p_child;
  }
  // One pass: the changes to the down states, then edges, the clock and the dispatch.
  template <class F>
  void pass(F&& p_change, float p_step = 1.0f / 60.0f) {
    // The changes must lie between beginFrame and endFrame, which turns them into press and
    // release edges. The clock advances before the dispatch, so timers already see this pass's
    // time. State that p_change leaves alone carries over, so a button stays held until a later
    // pass lifts it.
    input.beginFrame();
    p_change(input);
    input.endFrame(p_step);
    orvo::advanceGUIClock(p_step);
    gui->dispatchInput(input);
  }
  void pass() {
    pass([](Input&) {});
  }
  void move(int p_x, int p_y) {
    pass([&](Input& i) { i.mouse.x = p_x, i.mouse.y = p_y; });
  }
  void button0(bool p_down) {
    pass([&](Input& i) { i.mouse.buttons[0].down = p_down; });
  }
  // All the keys change in a single pass, so a chord such as Ctrl+S arrives at once.
  void keys(std::initializer_list<int> p_keys, bool p_down) {
    pass([&](Input& i) {
      for (int k : p_keys) i.keys[k].down = p_down;
    });
  }
  // Hands over the log and leaves it empty, so the next comparison covers only later events.
  // Calling it without using the result drops the events of the setup steps.
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(g_log);
    return out;
  }
  using Log = std::vector<std::string>;

  Input input;
  SmartReference<Box> root, panel, a, b, c, wheel, inner;
  SmartReference<orvo::Button> button;
  std::unique_ptr<orvo::FrameGUI> gui;
  bool active = true;
};

// Where the pointer lies at the release decides. Leaving the button and letting go outside gives
// no click, while leaving and coming back before the release does, so the last two presses add one
// click between them.
TEST_F(Dispatch, ButtonClickNeedsReleaseOnTheButton) {
  move(330, 25);
  button0(true);
  button0(false);
  EXPECT_EQ(take(), (Log{"button.click"}));
  EXPECT_EQ(orvo::getKeyboardFocus().get(), button.get()) << "the clicked control takes the focus";

  button0(true);
  move(390, 290);  // off
  button0(false);
  move(330, 25);
  button0(true);
  move(390, 290);  // off and back
  move(331, 25);
  button0(false);
  EXPECT_EQ(take(), (Log{"button.click"}));
}

// The point (30,30) is (20,20) in the panel and (10,10) in a. On the right release the menu walk
// comes before the up event, and on the left press the focus comes before the down event; the
// expected log fixes both orders.
TEST_F(Dispatch, CaptureKeepsPressedControlAndFocusFollowsLeftPressOnly) {
  move(30, 30);  // a, in root space (panel at 10,10)
  take();
  pass([](Input& i) { i.mouse.buttons[2].down = true; });
  EXPECT_EQ(orvo::getKeyboardFocus().get(), nullptr) << "a right press leaves the focus";
  pass([](Input& i) { i.mouse.buttons[2].down = false; });
  button0(true);
  move(100, 30);  // over b: a keeps the capture and gets the drag, b is not hovered
  button0(false);
  EXPECT_EQ(take(), (Log{"a.down:2", "a.menu?", "panel.menu?", "root.menu?", "a.up:2", "a.focus:1", "a.down:0",
                         "a.hover:0", "a.drag:0", "a.up:0"}));
  EXPECT_EQ(orvo::getKeyboardFocus().get(), a.get());
  EXPECT_EQ(orvo::getCapturedControl(0).get(), nullptr);
  EXPECT_EQ(orvo::getHoveredControl().get(), nullptr) << "held buttons hover nothing";
  move(101, 30);
  EXPECT_EQ(orvo::getHoveredControl().get(), b.get());
}

// The fixture's own reference keeps a alive after the removal, so a missing "a.up:0" means that
// the dispatcher withheld it. captureLost is called once in its place.
TEST_F(Dispatch, ControlThatLeftTheTreeGetsNoReleaseAndItsCursorLockEnds) {
  int lost = 0;
  orvo::frameGUIServices().captureLost = [&] { ++lost; };
  move(30, 30);
  button0(true);
  a->removeFromParent();
  take();
  button0(false);
  // Only its hover is taken back (the pointer no longer lies over it), no release.
  EXPECT_EQ(take(), Log{"a.hover:0"});
  EXPECT_EQ(lost, 1);
  EXPECT_EQ(orvo::getCapturedControl(0).get(), nullptr);
  button0(true);  // on the panel now
  button0(false);
  EXPECT_EQ(lost, 1) << "an ordinary release loses nothing";
}

// c lies at x 140 to 190 in root space, so 150 is on it. The old holder gets its release before
// the new one gets a drag, and from then on the capture, with the final release, belongs to c.
TEST_F(Dispatch, HeldButtonMovesToControlThatTakesHeldButtons) {
  c->takesHeld = true;
  move(30, 30);
  button0(true);
  take();
  move(150, 30);  // onto c
  EXPECT_EQ(take(), (Log{"a.hover:0", "c.hover:1", "c.move", "a.up:0", "c.drag:0"}));
  button0(false);
  EXPECT_EQ(take(), (Log{"c.up:0"}));
}

// A fast pointer can move and let go within one pass. The move is handled first, so c takes the
// button over and receives the release too; over b the capture stays with a, and b is hovered only
// after a's release.
TEST_F(Dispatch, AMoveThatCameWithTheReleaseIsTakenBeforeIt) {
  const auto dragAndReleaseAt = [this](int p_x) {
    pass([&](Input& i) {
      i.mouse.x = p_x, i.mouse.y = 30;
      i.mouse.buttons[0].down = false;
    });
  };
  c->takesHeld = true;
  move(30, 30);
  button0(true);
  take();
  dragAndReleaseAt(150);  // onto c, let go there
  EXPECT_EQ(take(), (Log{"a.hover:0", "c.hover:1", "c.move", "a.up:0", "c.drag:0", "c.up:0"}));
  EXPECT_EQ(orvo::getCapturedControl(0).get(), nullptr);

  move(30, 30);
  button0(true);
  take();
  dragAndReleaseAt(100);  // onto b, which takes no held button
  EXPECT_EQ(take(), (Log{"a.hover:0", "a.drag:0", "a.up:0", "b.hover:1", "b.move"}));
  EXPECT_EQ(orvo::getHoveredControl().get(), b.get());
}

// The point (40,130) is (20,20) in wheel and (10,10) in inner. The innermost box is asked first
// and the search stops at the first one that returns true, so panel and root are never asked. The
// hovered box also gets a move, although the pointer stood still.
TEST_F(Dispatch, WheelGoesToInnermostHandler) {
  move(40, 130);  // inner
  take();
  pass([](Input& i) { i.mouse.wheel = 24; });
  EXPECT_EQ(take(), (Log{"inner.wheel:24", "wheel.wheel:24", "inner.move"}));
  inner->handlesWheel = true;
  pass([](Input& i) { i.mouse.wheel = -12; });
  EXPECT_EQ(take(), (Log{"inner.wheel:-12", "inner.move"}));
}

TEST_F(Dispatch, PressEndsWheelGesture) {
  move(40, 130);
  pass([](Input& i) { i.mouse.wheel = 12; });
  EXPECT_FALSE(input.wheelGestureEnded);
  button0(true);
  EXPECT_TRUE(input.wheelGestureEnded);
}

// Only a and c among the panel's children accept Tab, so b and wheel are skipped. From a, Tab goes
// to c and then wraps to a; Shift+Tab wraps back to c and then returns to a.
TEST_F(Dispatch, TabCyclesTabSiblingsWithWrap) {
  move(30, 30);
  button0(true);
  button0(false);
  struct Step {
    bool shift;
    Box* expected;
  };
  for (const Step& s : {Step{false, c.get()}, Step{false, a.get()}, Step{true, c.get()}, Step{true, a.get()}}) {
    pass([&](Input& i) {
      i.keys[Input::KEY_TAB].down = 1;
      i.keys[Input::KEY_SHIFT].down = s.shift;
    });
    // Both keys go up between the steps, so that the next Tab counts as a new press.
    keys({Input::KEY_TAB, Input::KEY_SHIFT}, false);
    EXPECT_EQ(orvo::getKeyboardFocus().get(), s.expected) << (s.shift ? "Shift+Tab" : "Tab");
  }
  b->removeFromParent();
  a->tab = c->tab = false;
  take();
  keys({Input::KEY_TAB}, true);  // no other taker: the focus stays
  EXPECT_EQ(orvo::getKeyboardFocus().get(), a.get());
}

// Two keys go down in one pass, yet the parents are walked once. As no box handles the key, the
// text goes to the focused box and the shortcut to the windows. Once panel handles keys, root is
// not asked and no shortcut follows.
TEST_F(Dispatch, OneKeyBubblePerPassThenTextThenShortcuts) {
  move(30, 30);
  button0(true);
  button0(false);
  take();
  pass([](Input& i) {
    i.keys[Input::KEY_A].down = i.keys[Input::KEY_A + 1].down = 1;
    std::snprintf(i.text, sizeof i.text, "ab");
  });
  EXPECT_EQ(take(), (Log{"a.key", "panel.key", "root.key", "a.text:ab",
                         "windows.shortcut"}));
  keys({Input::KEY_A, Input::KEY_A + 1}, false);
  panel->handlesKeys = true;
  keys({Input::KEY_A}, true);
  EXPECT_EQ(take(), (Log{"a.key", "panel.key"})) << "a handled key is no shortcut";
}

TEST_F(Dispatch, ShortcutsReachWindowsUnlessFocusCapturesThem) {
  keys({Input::KEY_CTRL, Input::KEY_A + 18}, true);  // Ctrl+S, nothing focused
  EXPECT_EQ(take(), (Log{"windows.shortcut"}));
  keys({Input::KEY_CTRL, Input::KEY_A + 18}, false);
  active = false;
  keys({Input::KEY_CTRL, Input::KEY_A + 18}, true);
  EXPECT_EQ(take(), Log{}) << "an inactive frame broadcasts nothing";
  keys({Input::KEY_CTRL, Input::KEY_A + 18}, false);
  active = true;

  wheel->capturing = true;
  orvo::setKeyboardFocus(SmartReference<Control>(wheel.get()));
  take();
  keys({Input::KEY_CTRL, Input::KEY_A + 18}, true);
  // Unhandled keys still bubble to the root first. Then the capturing box and its child get the
  // shortcut in place of the windows.
  EXPECT_EQ(take(), (Log{"wheel.key", "panel.key", "root.key", "wheel.shortcut", "inner.shortcut"}));
}

TEST_F(Dispatch, RightReleaseAsksForMenuUpTheParentsUnlessAltOrSuppressed) {
  int popups = 0;
  float px = 0, py = 0;
  Control* owner = nullptr;
  orvo::frameGUIServices().popupContextMenu = [&](orvo::ContextMenu*, float p_x, float p_y, Control* p_owner) {
    ++popups, px = p_x, py = p_y, owner = p_owner;
  };
  auto* menu = reinterpret_cast<orvo::ContextMenu*>(&popups);  // only passed through
  panel->menu = menu;
  move(30, 30);
  // Alt goes down with the button and is lifted one pass after it, so it is still held when the
  // release is dispatched.
  auto rightClick = [&](bool p_alt) {
    pass([&](Input& i) {
      i.mouse.buttons[2].down = 1;
      i.keys[Input::KEY_ALT].down = p_alt;
    });
    pass([&](Input& i) { i.mouse.buttons[2].down = 0; });
    pass([&](Input& i) { i.keys[Input::KEY_ALT].down = 0; });
  };
  rightClick(false);
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(owner, panel.get());
  // The panel starts at (10,10), so the root point (30,30) becomes (20,20).
  EXPECT_FLOAT_EQ(px, 20.0f);  // the point in the panel's own space
  EXPECT_FLOAT_EQ(py, 20.0f);
  rightClick(true);
  EXPECT_EQ(popups, 1) << "Alt opens no menu";
  pass([&](Input& i) { i.mouse.buttons[2].down = 1; });
  orvo::suppressContextMenu();
  pass([&](Input& i) { i.mouse.buttons[2].down = 0; });
  EXPECT_EQ(popups, 1) << "a suppressed press opens no menu";
}

struct TooltipDispatch : Dispatch {
  void SetUp() override {
    Dispatch::SetUp();
    orvo::FrameGUIServices& s = orvo::frameGUIServices();
    s.tooltipShown = [this] { return shown; };
    s.openTooltip = [this](orvo::FrameGUI&, Control* p_control, float p_y) {
      shown = true;
      ++opened;
      openedFor = p_control;
      pointerY = p_y;
    };
    s.closeTooltip = [this] { shown = false; };
    s.menuShown = [this] { return menu; };
    b->setTooltip("Bee", true);
  }
  void hoverFor(float p_seconds) {
    // Steps of 0.1 seconds, so 0.4 gives four passes. The small margin keeps rounding in the
    // summed float from adding a fifth.
    for (float t = 0; t < p_seconds - 1e-4f; t += 0.1f) pass([](Input&) {}, 0.1f);
  }
  bool shown = false, menu = false;
  int opened = 0;
  Control* openedFor = nullptr;
  float pointerY = 0;
};

// The hover lasts about 0.4 seconds at the first check and 0.6 at the second, on either side of
// the half-second limit. The press closes the tooltip and starts the count again, so the same two
// waits repeat.
TEST_F(TooltipDispatch, ShowsAfterHalfASecondOfHoverAndClosesOnPress) {
  move(100, 30);
  hoverFor(0.4f);
  EXPECT_FALSE(shown);
  hoverFor(0.2f);
  ASSERT_TRUE(shown);
  EXPECT_EQ(openedFor, b.get());
  EXPECT_FLOAT_EQ(pointerY, 30.0f);
  EXPECT_TRUE(b->isHovered(false)) << "opening keeps the hover";
  button0(true);
  EXPECT_FALSE(shown);
  button0(false);
  hoverFor(0.4f);
  EXPECT_FALSE(shown) << "the press restarted the timer";
  hoverFor(0.2f);
  EXPECT_TRUE(shown);
  EXPECT_EQ(opened, 2);

  move(150, 30);  // c has no tooltip
  EXPECT_FALSE(shown);
  move(30, 30);
  pass([](Input& i) { i.mouse.outside = true; });
  EXPECT_EQ(orvo::getHoveredControl().get(), nullptr);
  EXPECT_EQ(orvo::getHoveredFrame(), nullptr);
}

TEST_F(TooltipDispatch, PreferenceOffOrMenuShownGivesNone) {
  orvo::setTooltipsEnabled(false);
  move(100, 30);
  hoverFor(1.0f);
  EXPECT_EQ(opened, 0);
  orvo::setTooltipsEnabled(true);
  // One short pass is enough, since the second spent hovering with tooltips off still counts.
  hoverFor(0.1f);
  EXPECT_TRUE(shown);
  menu = true;
  pass();
  EXPECT_FALSE(shown) << "a shown menu closes the tooltip";
}

}  // namespace
