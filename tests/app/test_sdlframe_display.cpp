// Frames on the X display (run under xvfb-run by the app.frame_on_display check; skipped without
// a display): files dropped from the desktop arrive as one payload at the cursor; the pointer's
// events of one pass add up to its move; two clicks of one pass are seen in two; double clicks
// are timed by the clicks (xdotool through the X server), not by the passes that take them; the
// clipboard gives UTF-8 text back whole, and an empty one holds no text to paste.
#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "gui/control.h"
#include "gui/desktop.h"
#include "gui/discloseable.h"
#include "gui/framegui.h"
#include "gui/guiclock.h"
#include "gui/guiquad.h"
#include "gui/guiroot.h"
#include "gui/input.h"
#include "gui/previewbutton.h"
#include "gui/uiframe.h"
#include "sdldesktop/sdldesktop.h"
#include "sdldesktop/sdlframe.h"

namespace {

class SdlFrameOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (the app.frame_on_display check runs it under xvfb-run)";
    ASSERT_TRUE(desktop.open()) << desktop.lastError();
    orvo::setDesktop(&desktop);
    orvo::FrameDesc desc;
    desc.x = 100;
    desc.y = 100;
    desc.width = 300;
    desc.height = 200;
    desc.hasCaption = 0;
    desc.renders = 0;  // no swap chain: nothing here draws
    frame = static_cast<platform::SdlFrame*>(orvo::UIFrame::create(desc));
    ASSERT_TRUE(frame && frame->hasWindow());
    orvo::GUIQuad all;
    all.setRect(0.0f, 0.0f, 300.0f, 200.0f);
    frame->getRoot()->layoutFrame(all, true, 0);
    frame->getRoot()->dropCallback.set([this](const char* p_path) { dropped.push_back(p_path); });
  }
  void TearDown() override {
    orvo::UIFrame::destroyAllFrames();
    orvo::setDesktop(nullptr);
  }
  void drop(const std::vector<std::string>& p_files) {
    SDL_Event event{};
    event.drop.windowID = frame->windowId();
    event.type = SDL_DROPBEGIN;
    frame->handleEvent(event);
    for (const std::string& file : p_files) {
      event.type = SDL_DROPFILE;
      event.drop.file = SDL_strdup(file.c_str());
      frame->handleEvent(event);
      SDL_free(event.drop.file);
    }
    event.type = SDL_DROPCOMPLETE;
    event.drop.file = nullptr;
    frame->handleEvent(event);
  }
  // One pass of the frame's input taking the events; each is (type, x, y) in window pixels.
  const orvo::Input& pass(std::initializer_list<std::array<int32_t, 3>> p_events) {
    orvo::Input& in = frame->getInput();
    in.beginFrame();
    for (const auto& [type, x, y] : p_events) {
      SDL_Event event{};
      event.type = static_cast<Uint32>(type);
      if (type == SDL_MOUSEMOTION) {
        event.motion.windowID = frame->windowId();
        event.motion.x = x, event.motion.y = y;
      } else {
        event.button.windowID = frame->windowId();
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = x, event.button.y = y;
      }
      frame->handleEvent(event);
    }
    in.endFrame(1.0 / 60.0);
    return in;
  }
  void pointerTo(int32_t p_x, int32_t p_y) {
    desktop.setCursorPos(p_x, p_y);
    for (int i = 0; i < 100; ++i) {
      int32_t x = 0, y = 0;
      desktop.getCursorPos(x, y);
      if (x == p_x && y == p_y) return;
      SDL_Delay(10);
    }
  }

  platform::SdlDesktop desktop;
  platform::SdlFrame* frame = nullptr;
  std::vector<std::string> dropped;
};

TEST_F(SdlFrameOnDisplay, DroppedFilesArriveAsOnePayloadAtTheCursor) {
  pointerTo(250, 200);
  orvo::forceRedraws(0);
  drop({"C:\\scenes\\a.qxscene", "/tmp/b.obj", "/tmp/c d.png"});
  EXPECT_EQ(dropped, (std::vector<std::string>{"C:/scenes/a.qxscene", "/tmp/b.obj", "/tmp/c d.png"}));
  EXPECT_EQ(orvo::forcedRedraws(), 2) << "the next passes draw although no frame is active";
  dropped.clear();
  pointerTo(900, 700);
  drop({"/tmp/elsewhere.obj"});
  EXPECT_TRUE(dropped.empty()) << "a drop outside every frame reaches nobody";
}

TEST_F(SdlFrameOnDisplay, ADroppedPathLongerThan2047BytesArrivesWhole) {
  // Linux paths reach 4095 bytes; one cut at 2047 names another file, here mid-character.
  std::string deep = "/tmp";
  while (deep.size() < 3000) deep += "/f\xc3\xa9lder";
  const std::string path = deep + "/model.obj";
  pointerTo(250, 200);
  drop({path, "/tmp/b.obj"});
  ASSERT_EQ(dropped.size(), 2u);
  EXPECT_EQ(dropped[0].size(), path.size());
  EXPECT_TRUE(dropped[0] == path) << "the path differs from the one dropped";
  EXPECT_EQ(dropped[1], "/tmp/b.obj");
}

TEST_F(SdlFrameOnDisplay, APassMovesFromThePressAndThroughTheRelease) {
  ASSERT_EQ(frame->getDpiScale(), 1.0f);
  pass({{SDL_MOUSEMOTION, 10, 10}});
  // Moved, then pressed, then moved on: the move counts from the press.
  const orvo::Input& pressed = pass({{SDL_MOUSEMOTION, 30, 40}, {SDL_MOUSEBUTTONDOWN, 40, 50}, {SDL_MOUSEMOTION, 45, 52}});
  EXPECT_TRUE(pressed.mouse.buttons[orvo::Control::LEFT].pressed);
  EXPECT_EQ(pressed.mouse.dx, 5);
  EXPECT_EQ(pressed.mouse.dy, -2) << "up the window is up the GUI";
  // Dragged onto a row and let go there within one pass: the whole move counts.
  const orvo::Input& released = pass({{SDL_MOUSEMOTION, 100, 70}, {SDL_MOUSEMOTION, 145, 92}, {SDL_MOUSEBUTTONUP, 145, 92}});
  EXPECT_TRUE(released.mouse.buttons[orvo::Control::LEFT].released);
  EXPECT_FALSE(released.mouse.buttons[orvo::Control::LEFT].down);
  EXPECT_EQ(released.mouse.dx, 100);
  EXPECT_EQ(released.mouse.dy, -40);
  EXPECT_EQ(released.mouse.x, 145);
}

TEST_F(SdlFrameOnDisplay, TwoClicksOfOneSlowPassAreTwoClicks) {
  pass({{SDL_MOUSEMOTION, 40, 50}});
  // Both clicks reached the window while a pass was drawn: the first is this pass's, the
  // second the next one's, so that a control counts two clicks (a double click).
  const orvo::KeyState first = pass({{SDL_MOUSEBUTTONDOWN, 40, 50}, {SDL_MOUSEBUTTONUP, 40, 50},
                                     {SDL_MOUSEBUTTONDOWN, 41, 50}, {SDL_MOUSEBUTTONUP, 41, 50}})
                                   .mouse.buttons[orvo::Control::LEFT];
  EXPECT_TRUE(first.pressed && first.released && !first.down);
  const orvo::Input& next = pass({});
  const orvo::KeyState second = next.mouse.buttons[orvo::Control::LEFT];
  EXPECT_TRUE(second.pressed && second.released && !second.down);
  EXPECT_EQ(next.mouse.x, 41);
  const orvo::KeyState after = pass({}).mouse.buttons[orvo::Control::LEFT];
  EXPECT_FALSE(after.pressed || after.released);
}

TEST_F(SdlFrameOnDisplay, DoubleClicksAreTimedByTheClicksNotByThePassesTakingThem) {
  if (std::system("command -v xdotool > /dev/null") != 0) GTEST_SKIP() << "needs xdotool";
  // A name that edits after a double click on the left half, a thumbnail on the right half.
  SmartReference<orvo::DoubleClickText> name(new orvo::DoubleClickText);
  name->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, 150.0f, 200.0f));
  SmartReference<orvo::PreviewButton> thumbnail(new orvo::PreviewButton);
  thumbnail->setQuad(orvo::GUIQuad::rect(150.0f, 0.0f, 300.0f, 200.0f));
  frame->getRoot()->addChild(SmartReference<orvo::Control>(name.get()));
  frame->getRoot()->addChild(SmartReference<orvo::Control>(thumbnail.get()));
  int firstClicks = 0, doubleClicks = 0;
  name->firstClickCallback = [&firstClicks]() { ++firstClicks; };
  thumbnail->onDoubleClick = [&doubleClicks](orvo::Button*) { ++doubleClicks; };
  // The program's passes: the clock ticks, the window's events are taken and handed out.
  auto passes = [this](int p_count) {
    for (int i = 0; i < p_count; ++i) {
      orvo::tickGUIClock(-1.0f);
      desktop.pumpMessages();
      frame->getGUI()->dispatchInput(frame->getInput());
      SDL_Delay(5);
    }
  };
  auto click = [](const char* p_clicks) {
    ASSERT_EQ(std::system((std::string("xdotool ") + p_clicks).c_str()), 0) << p_clicks;
  };

  // Two quick clicks come while a pass is slow: the pass after it has a long frame step and
  // takes the first, the next pass the second.
  pointerTo(175, 200);
  passes(3);
  click("click --repeat 2 --delay 40 1");
  SDL_Delay(600);
  passes(4);
  EXPECT_EQ(firstClicks, 1);
  EXPECT_TRUE(name->isEditing()) << "a double click split by a slow pass";
  orvo::setKeyboardFocus(nullptr, nullptr);

  // Two clicks half a second apart both wait for a slow pass, then quick passes take them.
  pointerTo(325, 200);
  passes(3);
  click("click 1 sleep 0.5 click 1");
  passes(4);
  EXPECT_EQ(doubleClicks, 0) << "two slow clicks taken in quick passes";
  passes(30);
  click("click --repeat 2 --delay 40 1");
  SDL_Delay(600);
  passes(4);
  EXPECT_EQ(doubleClicks, 1);
}

TEST_F(SdlFrameOnDisplay, ClipboardTextRoundTripsAndAnEmptyOneHoldsNone) {
  std::string text;
  ASSERT_TRUE(desktop.setSystemClipboardText("Zo\xC3\xAB \xE6\x97\xA5\xF0\x9F\x98\x80"));
  ASSERT_TRUE(desktop.getSystemClipboardText(text));
  EXPECT_EQ(text, "Zo\xC3\xAB \xE6\x97\xA5\xF0\x9F\x98\x80");
  ASSERT_TRUE(desktop.setSystemClipboardText(""));
  EXPECT_FALSE(desktop.getSystemClipboardText(text)) << "Paste is offered only while there is text";
}

// A copy larger than the X server takes in one request (layers of a big texture project, as
// tagged text) pastes back whole in the program, where the server refused it and the copy
// reported success with nothing, or an older copy, left to paste; a later copy replaces it.
TEST_F(SdlFrameOnDisplay, ClipboardTextLargerThanTheServerTakesPastesInTheProgram) {
  std::string big(size_t(24) << 20, 'a');
  for (size_t i = 0; i < big.size(); i += 4093) big[i] = char('b' + i % 20);
  std::string text;
  ASSERT_TRUE(desktop.setSystemClipboardText("an older copy"));
  ASSERT_TRUE(desktop.setSystemClipboardText(big));
  ASSERT_TRUE(desktop.getSystemClipboardText(text));
  EXPECT_TRUE(text == big) << "pasted " << text.size() << " bytes: " << text.substr(0, 80);
  ASSERT_TRUE(desktop.setSystemClipboardText("small"));
  ASSERT_TRUE(desktop.getSystemClipboardText(text));
  EXPECT_EQ(text, "small");
}

}  // namespace
