// The per-frame input snapshot: edges, the wheel gesture, shortcut tests and key names; the
// kvtool gui keys and combo verbs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/input.h"
#include "gui/inputsurface.h"
#include "testutil/runtool.h"

using orvo::Input;
using orvo::KeyCombo;

namespace {

// One pass with the given keys held (all others up).
void frame(Input& r_input, const std::vector<int32_t>& p_down, double p_step = 1.0 / 60.0) {
  r_input.beginFrame();
  // The key states go in between beginFrame and endFrame, because endFrame turns the change since
  // the previous pass into the pressed and released edges. Tests therefore read those edges only
  // after this helper returns.
  for (int32_t k = 0; k < Input::kKeyCount; ++k) r_input.keys[k].down = 0;
  for (int32_t k : p_down) r_input.keys[k].down = 1;
  r_input.endFrame(p_step);
}

// Typed text of one pass: whole characters only, up to 126 bytes, no control characters.
TEST(Input, TypedTextKeepsWholeCharactersWithinTheCapacity) {
  struct Case {
    std::vector<std::string> typed;  // one entry per text message of the pass
    std::string kept;
  };
  // 130 exceeds the 126 bytes by itself, while 125 leaves exactly one byte free: too little for a
  // two-byte character, enough for the one-byte one after it.
  const std::string a130(130, 'a');
  const std::string a125(125, 'a');
  const Case cases[] = {
      {{a130}, std::string(126, 'a')},
      {{"ab", "\t", "\r", "c\x7f", "d"}, "abcd"},
      // A two-byte character that would end past byte 126 is dropped whole; a later one-byte
      // character still fits.
      {{a125, "\xc3\xa9", "z"}, a125 + "z"},
      {{"\xf0\x9f\x98\x80x"}, "\xf0\x9f\x98\x80x"},  // a character beyond 16 bits stays whole
      {{"\xff\xc3", "ok"}, "ok"},                        // malformed bytes never enter
  };
  for (const Case& c : cases) {
    Input input;
    input.beginFrame();
    for (const std::string& t : c.typed) input.appendText(t.c_str());
    EXPECT_EQ(std::string(input.text), c.kept) << c.kept.size();
    EXPECT_LE(std::string(input.text).size(), Input::kTextCapacity);
    // Starting a pass is enough to empty the text; no endFrame is needed in between.
    input.beginFrame();
    EXPECT_STREQ(input.text, "") << "the next pass starts empty";
  }
}

TEST(Input, HeldKeyHasOnePressedAndOneReleasedEdge) {
  Input input;
  const int32_t kA = Input::KEY_A;
  frame(input, {kA});
  EXPECT_TRUE(input.keys[kA].pressed);
  // An edge lasts a single pass, so holding the key on must leave down set and both edges clear.
  for (int i = 0; i < 5; ++i) {
    frame(input, {kA});
    EXPECT_TRUE(input.keys[kA].down);
    EXPECT_FALSE(input.keys[kA].pressed);
    EXPECT_FALSE(input.keys[kA].released);
  }
  frame(input, {});
  EXPECT_TRUE(input.keys[kA].released);
  // releasedSeen sums up the releases of a pass over the whole input and, like the edges, must be
  // gone in the next one.
  EXPECT_TRUE(input.releasedSeen);
  frame(input, {});
  EXPECT_FALSE(input.keys[kA].released);
  EXPECT_FALSE(input.releasedSeen);

  // A click inside one frame keeps the edges the platform set.
  input.beginFrame();
  // The button is up both before and after this pass, so comparing the two states would find no
  // change and lose the click. endFrame must add to edges already set, not overwrite them.
  input.mouse.buttons[0].pressed = input.mouse.buttons[0].released = 1;
  input.mouse.x = 7;
  input.endFrame(0.0);
  EXPECT_TRUE(input.mouse.buttons[0].pressed && input.mouse.buttons[0].released && !input.mouse.buttons[0].down);
  // dx is worked out in endFrame against the position of the previous pass, which was 0 here.
  EXPECT_EQ(input.mouse.dx, 7);
}

// Keys and text queued as the window system reports them: each pass shows every press down with
// the modifiers held at its time, and what would hide an earlier transition of the pass waits
// for the next one. Events: "+Key" down, "-Key" up, "'x" typed text, "!" focus lost (releaseAll),
// "|" the end of a pass's events. Each pass prints "down=… pressed=… released=… text=…" (keys
// by name).
TEST(Input, QueuedKeysShowEveryPressWithTheModifiersOfItsTime) {
  // Finds a key by its printed name. An unknown name gives -1, which the event loop turns into a
  // test failure before it can be queued.
  auto keyOf = [](const std::string& p_name) {
    for (int32_t k = 1; k < Input::kKeyCount; ++k)
      if (p_name == Input::keyName(k)) return k;
    return -1;
  };
  // Keys are listed by index, not in the order they were pressed. That is why an expected pass can
  // read "Ctrl,A,B,V" although A and B went down before Ctrl.
  auto show = [](const Input& p_input) {
    std::string down, pressed, released;
    for (int32_t k = 0; k < Input::kKeyCount; ++k) {
      const std::string name = std::string(Input::keyName(k)) + ",";
      if (p_input.keys[k].down) down += name;
      if (p_input.keys[k].pressed) pressed += name;
      if (p_input.keys[k].released) released += name;
    }
    return "down=" + down + " pressed=" + pressed + " released=" + released + " text=" + p_input.text;
  };
  struct Case {
    const char* name;
    std::vector<std::string> events;
    std::vector<std::string> passes;
  };
  // Traced for Left, then Shift: pass one stops after Left, since a Shift shown with it would look
  // like Shift+Left. Pass two takes Shift down, and its release would hide that press, so it waits
  // for pass three, where both keys come up. Queued text is split in the same spirit and not cut:
  // 130 characters arrive as 120 and then 10, whereas appendText drops what exceeds its limit.
  const Case cases[] = {
      {"Shift+Left pressed and released within one pass",
       {"+Shift", "+Left", "-Left", "-Shift"},
       {"down=Shift,Left, pressed=Shift,Left, released= text=", "down= pressed= released=Shift,Left, text="}},
      {"a tap within one pass is seen down, then up",
       {"+A", "-A"},
       {"down=A, pressed=A, released= text=", "down= pressed= released=A, text="}},
      {"Shift after the arrow is not the arrow's",
       {"+Left", "+Shift", "-Shift", "-Left"},
       {"down=Left, pressed=Left, released= text=", "down=Shift,Left, pressed=Shift, released= text=",
        "down= pressed= released=Shift,Left, text="}},
      {"Shift let go before the arrow's release stays with the arrow",
       {"+Shift", "+Left", "-Shift", "|", "|", "-Left"},
       {"down=Shift,Left, pressed=Shift,Left, released= text=", "down=Left, pressed= released=Shift, text=",
        "down= pressed= released=Left, text="}},
      {"two keys held together go down in one pass",
       {"+A", "+B", "|", "-A", "-B"},
       {"down=A,B, pressed=A,B, released= text=", "down= pressed= released=A,B, text="}},
      {"typed text stays between its keys",
       {"+X", "'x", "-X", "+Left", "-Left", "+Y", "'y", "-Y"},
       {"down=X, pressed=X, released= text=x", "down=Left, pressed=Left, released=X, text=",
        "down=Y, pressed=Y, released=Left, text=y", "down= pressed= released=Y, text="}},
      {"a repeat of a held key changes nothing",
       {"+Ctrl", "+S", "+S", "+S", "-S", "-Ctrl"},
       {"down=Ctrl,S, pressed=Ctrl,S, released= text=", "down= pressed= released=Ctrl,S, text="}},
      {"losing the focus after a press lets go after it",
       {"+Shift", "+A", "!"},
       {"down=Shift,A, pressed=Shift,A, released= text=", "down= pressed= released=Shift,A, text="}},
      {"losing the focus with nothing queued lets go at once",
       {"+Shift", "|", "!"},
       {"down=Shift, pressed=Shift, released= text=", "down= pressed= released=Shift, text="}},
      {"Return after typed text waits for the next pass, so the text is in when it commits",
       {"+5", "'5", "+Return", "-5", "-Return"},
       {"down=5, pressed=5, released= text=5", "down=Return, pressed=Return, released=5, text=",
        "down= pressed= released=Return, text="}},
      {"Backspace and Ctrl+V after typed text wait too; letters typed in one go do not",
       {"+A", "'a", "+B", "'b", "+Backspace", "-Backspace", "+Ctrl", "+V", "-V", "-Ctrl", "-A", "-B"},
       {"down=A,B, pressed=A,B, released= text=ab", "down=Backspace,A,B, pressed=Backspace, released= text=",
        "down=Ctrl,A,B,V, pressed=Ctrl,V, released=Backspace, text=", "down= pressed= released=Ctrl,A,B,V, text="}},
      {"text beyond what one pass keeps waits for the next",
       {"'" + std::string(130, 'a')},
       {"down= pressed= released= text=" + std::string(120, 'a'),
        "down= pressed= released= text=" + std::string(10, 'a')}},
  };
  for (const Case& c : cases) {
    Input input;
    std::vector<std::string> seen;
    size_t next = 0;
    // Passes go on until both the events and the queue are used up, so a missing or surplus pass
    // shows up as a difference in seen. The bound of 8 ends the test even if the queue never
    // drains.
    for (int pass = 0; pass < 8 && (next < c.events.size() || input.queuedCount() > 0); ++pass) {
      input.beginFrame();
      // Two bars in a row make a pass without new events, in which only what is still queued can
      // move on.
      for (; next < c.events.size() && c.events[next] != "|"; ++next) {
        const std::string& e = c.events[next];
        if (e == "!") {
          input.releaseAll();
        } else if (e[0] == '\'') {
          input.queueText(e.c_str() + 1);
        } else {
          // The assertion leaves the test at a misspelt key name, so -1 never reaches queueKey.
          ASSERT_GE(keyOf(e.substr(1)), 0) << e;
          input.queueKey(keyOf(e.substr(1)), e[0] == '+');
        }
      }
      // Steps over the bar that ended this pass; after the last event there is none to skip.
      if (next < c.events.size()) ++next;
      input.endFrame(1.0 / 60.0);
      seen.push_back(show(input));
    }
    EXPECT_EQ(seen, c.passes) << c.name;
  }
}

TEST(Input, WheelGestureEndsOnceAfterASecondOrAtAPress) {
  Input input;
  int ended = 0, endFrame = -1;
  // 200 frames are about 3.3 seconds, far more than the one second of quiet, so a gesture that
  // ended a second time would be counted.
  for (int f = 0; f < 200; ++f) {
    input.beginFrame();
    // Only frames 0 to 2 turn the wheel. The end expected near frame 62 thus also needs the old
    // wheel value to be dropped between passes.
    if (f < 3) input.mouse.wheel = 12;
    input.endFrame(1.0 / 60.0);
    if (input.wheelGestureEnded) ++ended, endFrame = f;
  }
  EXPECT_EQ(ended, 1);
  EXPECT_NEAR(endFrame, 2 + 60, 1) << "one second after the last turn";

  // A new gesture is started first, because a press can only end one that is running. The pass
  // after it checks that the flag is not raised again.
  input.beginFrame();
  input.mouse.wheel = -12;
  input.endFrame(1.0 / 60.0);
  input.beginFrame();
  input.mouse.buttons[2].down = 1;
  input.endFrame(1.0 / 60.0);
  EXPECT_TRUE(input.wheelGestureEnded) << "a button press ends it at once";
  input.beginFrame();
  input.endFrame(1.0 / 60.0);
  EXPECT_FALSE(input.wheelGestureEnded);
}

TEST(Input, ComboDownAndPressedCompareEveryModifier) {
  struct Case {
    std::vector<int32_t> held;
    int32_t key;
    uint32_t mask;
    bool down;
  };
  // Key 54 is A, so 72 is S; mask bit 1 is Shift and bit 2 is Ctrl. The held modifiers must equal
  // the mask exactly, except for the bit of the key being tested.
  const Case cases[] = {
      {{Input::KEY_CTRL}, Input::KEY_CTRL, 2, true},                       // its own bit is not compared
      {{Input::KEY_CTRL, Input::KEY_SHIFT}, Input::KEY_CTRL, 2, false},    // an extra modifier
      {{Input::KEY_CTRL, Input::KEY_SHIFT, 72}, 72, 2, false},
      {{Input::KEY_CTRL, 72}, 72, 2, true},
      {{72}, 72, 0, true},
      {{Input::KEY_CTRL}, 72, 2, false},  // the key is up
  };
  for (const Case& c : cases) {
    // A fresh input makes this the first pass with the keys held, so pressed and down must agree
    // in each case.
    Input input;
    frame(input, c.held);
    EXPECT_EQ(input.isKeyComboDown(c.key, c.mask), c.down) << c.key << " mask " << c.mask;
    EXPECT_EQ(input.isKeyComboPressed(c.key, c.mask), c.down) << "pressed in the same frame";
  }
  Input input;
  frame(input, {Input::KEY_DELETE});
  // This refusal belongs to KeyCombo: isKeyComboPressed itself accepts mask 0, as the case with
  // key 72 alone shows.
  EXPECT_FALSE((KeyCombo{0, Input::KEY_DELETE}.isPressed(input))) << "no modifiers never fires";
  // Ctrl goes down a pass earlier than S. The combo fires on the edge of its key, while the
  // modifier only has to be held.
  frame(input, {Input::KEY_CTRL});
  frame(input, {Input::KEY_CTRL, 72});
  EXPECT_TRUE((KeyCombo{2, 72}.isPressed(input)));
  frame(input, {Input::KEY_CTRL, 72});
  EXPECT_FALSE((KeyCombo{2, 72}.isPressed(input))) << "only in the frame it went down";

  std::string text;
  KeyCombo{3, 72}.toString(text);
  EXPECT_EQ(text, "Shift+Ctrl+S");
  text.clear();
  // Without a key there is no text at all, even with modifier bits set.
  KeyCombo{15, 0}.toString(text);
  EXPECT_EQ(text, "");
  // Indexes on either side of the named keys give an empty string, not a null pointer, so callers
  // can print the result unchecked.
  EXPECT_STREQ(Input::keyName(86), "");
  EXPECT_STREQ(Input::keyName(-1), "");
  EXPECT_STREQ(Input::keyName(15), "\\");
  EXPECT_STREQ(Input::keyName(43), "F12");
  EXPECT_STREQ(Input::keyName(85), ".");
}

// A press takes the modifiers held at it, ahead of the keyboard pass that runs after presses
// (and not at all in a frame the press only now makes active).
TEST(InputSurface, PressReadsTheModifiersHeldAtIt) {
  orvo::SmartReference<orvo::InputSurface> surface(new orvo::InputSurface);
  Input input;
  frame(input, {Input::KEY_SHIFT, Input::KEY_ALT});
  surface->onMouseDown(orvo::Control::RIGHT, 5.0f, 6.0f, input);
  EXPECT_EQ(surface->modifiers, orvo::MODIFIER_SHIFT | orvo::MODIFIER_ALT);
  // The release reads the modifiers afresh instead of keeping those of the press, so with both
  // keys let go the surface ends at 0.
  frame(input, {});
  surface->onMouseUp(orvo::Control::RIGHT, 5.0f, 6.0f, input);
  EXPECT_EQ(surface->modifiers, 0);
}

TEST(Input, PenSampleResetAndUprightness) {
  orvo::PenSample sample;
  sample.reset();
  EXPECT_EQ(sample.kind, 1);
  EXPECT_EQ(sample.pressure, 1.0f);
  EXPECT_EQ(sample.uprightness(), 1.0f);
  // 0.36 + 0.64 = 1, a tilt of full length, which means the pen lies flat. The tolerance is there
  // because 0.6 and 0.8 are not exact as floats.
  sample.tiltX = 0.6f, sample.tiltY = 0.8f;
  EXPECT_NEAR(sample.uprightness(), 0.0f, 1e-6);
  // The tilt is now longer than 1 (1 + 0.64 squared), which a real direction cannot be. The result
  // must stop at exactly 0 and become neither negative nor NaN.
  sample.tiltX = 1.0f;
  EXPECT_EQ(sample.uprightness(), 0.0f);
}

TEST(KvtoolGuiInput, KeysAndCombos) {
  kvtest::ToolResult keys = kvtest::runKvtool({"gui", "keys"});
  ASSERT_EQ(keys.exitCode, 0);
  // The line breaks on both sides make this match a whole line, so a longer number ending in 54
  // would not pass.
  EXPECT_NE(keys.out.find("\n54 A\n"), std::string::npos);
  EXPECT_EQ(keys.lastLine(), "85 .");
  struct Case {
    std::vector<std::string> args;
    std::string result;
  };
  // The arguments are the modifier mask and the key, then the keys held and the keys that went
  // down. A key given only as pressed counts as down too, as the second case shows. The last case
  // has mask 0: its key is down, yet the combo never reports pressed.
  const Case cases[] = {
      {{"3", "72"}, "text=Shift+Ctrl+S pressed=0 down=0"},
      {{"2", "72", "--down", "6", "--pressed", "72"}, "text=Ctrl+S pressed=1 down=1"},
      {{"2", "72", "--down", "6,72"}, "text=Ctrl+S pressed=0 down=1"},
      {{"2", "6", "--pressed", "6"}, "text=Ctrl+Ctrl pressed=1 down=1"},
      {{"0", "23", "--pressed", "23"}, "text=Del pressed=0 down=1"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"gui", "combo"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    kvtest::ToolResult r = kvtest::runKvtool(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.lastLine(), c.result);
  }
  // A key past the last one and a list entry that is no number must both fail with exit code 1,
  // not be taken for some other key.
  EXPECT_EQ(kvtest::runKvtool({"gui", "combo", "2", "86"}).exitCode, 1);
  EXPECT_EQ(kvtest::runKvtool({"gui", "combo", "2", "72", "--down", "6,x"}).exitCode, 1);
}

}  // namespace
