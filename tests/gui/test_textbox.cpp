// Text box: commits through the converter (decimal comma, unparsable text, unchanged value),
// key repeat on the GUI clock, double click, selection with Shift, the clipboard keys and the
// password mode, and edits by whole UTF-8 characters; a selectable text's double press.
#include <gtest/gtest.h>

#include "controlfixture.h"
#include "gui/clipboard.h"
#include "gui/framegui.h"
#include "gui/guiclock.h"
#include "gui/selectabletext.h"
#include "gui/textbox.h"

namespace {

using orvo::Control;
using orvo::Input;
using orvo::SmartReference;
using orvo::TextBox;
using orvo::testing::keyInput;

struct Fixture {
  Fixture() : box(new TextBox), placed(SmartReference<Control>(box.get()), 10, 10, 210, 26) {
    box->bindFloat(&value);
    box->onChange = [this](Control*) { ++changes; };
    box->onEnter = [this](Control*) { ++enters; };
    orvo::setKeyboardFocus(SmartReference<Control>(box.get()));
  }
  ~Fixture() { orvo::resetGUIRouting(); }
  // One pass with the keys: the press goes to onKeyDown, the tick follows.
  void key(std::initializer_list<int32_t> p_down, int32_t p_pressed) {
    box->onKeyDown(keyInput(p_down, {p_pressed}));
  }
  void type(const char* p_text) { box->onTextInput(p_text); }
  void replaceWith(const char* p_text) {
    key({Input::KEY_CTRL}, Input::KEY_A);
    type(p_text);
  }
  float value = 0.5f;
  SmartReference<TextBox> box;
  orvo::testing::Placed placed;
  int changes = 0, enters = 0;
};

TEST(TextBox, CommitGoesThroughTheConverter) {
  Fixture f;
  EXPECT_STREQ(f.box->getText(), "0.5");
  f.replaceWith("1,5");
  f.key({}, Input::KEY_RETURN);
  EXPECT_EQ(f.value, 1.5f);
  EXPECT_EQ(f.changes, 1);
  EXPECT_EQ(f.enters, 1);
  EXPECT_FALSE(f.box->hasFocus(false)) << "Return gives the focus away";

  orvo::setKeyboardFocus(SmartReference<Control>(f.box.get()));
  f.replaceWith("abc");
  f.key({}, Input::KEY_RETURN);
  EXPECT_STREQ(f.box->getText(), "1.5") << "the old value's text comes back";
  EXPECT_EQ(f.changes, 1);

  orvo::setKeyboardFocus(SmartReference<Control>(f.box.get()));
  f.replaceWith("1.5");
  f.key({}, Input::KEY_RETURN);
  EXPECT_EQ(f.changes, 1) << "the same number changes nothing";

  orvo::setKeyboardFocus(SmartReference<Control>(f.box.get()));
  f.replaceWith("7");
  f.key({}, Input::KEY_ESCAPE);
  EXPECT_EQ(f.value, 1.5f) << "Escape drops the typed text";
  EXPECT_STREQ(f.box->getText(), "1.5");
}

TEST(TextBox, HeldBackspaceRepeatsAfterTheDelayThenEveryInterval) {
  Fixture f;
  f.box->setCaret(3, false);  // "0.5": end
  f.type("123456789");
  const Input held = keyInput({Input::KEY_BACKSPACE});
  f.key({}, Input::KEY_BACKSPACE);
  EXPECT_STREQ(f.box->getText(), "0.512345678") << "one at the press";
  const float step = 0.01f;
  auto run = [&](float p_seconds) {
    for (float t = 0.0f; t < p_seconds - 1e-4f; t += step) {
      orvo::advanceGUIClock(step);
      f.box->handleShortcut(held);
      f.box->animateSelf();
    }
  };
  run(0.39f);
  EXPECT_EQ(std::string(f.box->getText()).size(), 11u) << "nothing before 0.4 s";
  run(0.02f);
  EXPECT_EQ(std::string(f.box->getText()).size(), 10u) << "the second after 0.4 s";
  run(0.02f);
  EXPECT_EQ(std::string(f.box->getText()).size(), 10u) << "0.02 s into the interval";
  run(0.02f);
  EXPECT_EQ(std::string(f.box->getText()).size(), 9u) << "then one every 0.03 s";
  run(0.08f);  // a restart does not carry the overshoot: two more within 0.08 s
  EXPECT_EQ(std::string(f.box->getText()).size(), 7u);
  f.box->handleShortcut(Input());  // released
  run(0.2f);
  EXPECT_EQ(std::string(f.box->getText()).size(), 7u);
}

TEST(TextBox, DoubleClickSelectsAllAndShiftExtends) {
  Fixture f;
  f.replaceWith("abcdef");
  Input input;
  const float x = f.placed.rootX(200), y = f.placed.rootY(8);
  f.box->onMouseDown(Control::LEFT, x, y, input);
  EXPECT_EQ(f.box->getCaret(), 6u);
  EXPECT_EQ(f.box->getAnchor(), 6u);
  orvo::advanceGUIClock(0.1f);
  f.box->animateSelf();
  f.box->onMouseDown(Control::LEFT, x, y, input);
  EXPECT_EQ(f.box->getCaret(), 0u);
  EXPECT_EQ(f.box->getAnchor(), 6u);

  f.box->setCaret(6, false);
  f.box->handleShortcut(keyInput({Input::KEY_SHIFT}));  // Shift held since the last pass
  f.key({Input::KEY_SHIFT}, Input::KEY_LEFT);
  EXPECT_EQ(f.box->getCaret(), 5u);
  EXPECT_EQ(f.box->getAnchor(), 6u);
  EXPECT_EQ(f.box->selectedText(), "f");
  f.box->handleShortcut(Input());
  f.key({}, Input::KEY_LEFT);
  EXPECT_EQ(f.box->getCaret(), 4u);
  EXPECT_EQ(f.box->getAnchor(), 4u) << "without Shift the selection collapses";
}

// One left press taken by a pass of its own, at the time its event gives.
void pressAt(TextBox& r_box, Input& r_input, float p_x, float p_y, double p_time) {
  r_input.beginFrame();
  r_input.queueButton(Control::LEFT, true, 0, 0, p_time);
  r_input.endFrame(0.0);
  r_box.onMouseDown(Control::LEFT, p_x, p_y, r_input);
  r_input.beginFrame();
  r_input.queueButton(Control::LEFT, false, 0, 0, p_time);
  r_input.endFrame(0.0);
}

TEST(TextBox, DoubleClickIsTimedByThePressesNotByThePasses) {
  struct Case {
    double gap;      // between the presses' events
    float passStep;  // the frame step of the pass between them
    bool selectsAll;
  };
  // Quick presses split by a slow pass, slow presses taken by quick passes.
  for (const Case& c : {Case{0.05, 0.5f, true}, Case{0.5, 0.02f, false}}) {
    Fixture f;
    f.replaceWith("abcdef");
    Input input;
    const float x = f.placed.rootX(200), y = f.placed.rootY(8);
    const double start = orvo::guiCurrentTime();
    pressAt(*f.box, input, x, y, start);
    orvo::advanceGUIClock(c.passStep);
    f.box->animateSelf();
    pressAt(*f.box, input, x, y, start + c.gap);
    EXPECT_EQ(f.box->getCaret() == 0u && f.box->getAnchor() == 6u, c.selectsAll) << c.gap;
  }
}

TEST(SelectableText, DoublePressIsTimedByThePressesNotByThePasses) {
  struct Case {
    double gap;      // between the presses' events
    float passStep;  // the frame step of the pass between them
    bool selectsAll;
  };
  for (const Case& c : {Case{0.05, 0.5f, true}, Case{0.5, 0.02f, false}}) {
    SmartReference<orvo::SelectableText> text(new orvo::SelectableText("Hello"));
    orvo::testing::pressTwiceAtOrigin(*text, c.gap, c.passStep);
    EXPECT_EQ(text->selStart == 0u && text->selEnd == 5u, c.selectsAll) << c.gap;
  }
}

TEST(TextBox, ClipboardKeysAndPasswordMode) {
  Fixture f;
  orvo::clearClipboard();
  f.replaceWith("secret");
  f.key({Input::KEY_CTRL}, Input::KEY_A);
  f.key({Input::KEY_CTRL, Input::KEY_SHIFT}, Input::KEY_A + 2);  // Ctrl+Shift+C
  std::string clip;
  EXPECT_FALSE(orvo::pasteTextFromClipboard(clip));
  f.key({Input::KEY_CTRL}, Input::KEY_A + 2);  // Ctrl+C
  ASSERT_TRUE(orvo::pasteTextFromClipboard(clip));
  EXPECT_EQ(clip, "secret");
  f.key({}, 25);  // End
  f.key({Input::KEY_CTRL}, Input::KEY_A + 21);  // Ctrl+V
  EXPECT_STREQ(f.box->getText(), "secretsecret");

  f.box->setPassword();
  EXPECT_EQ(f.box->shownText(), "************");
  orvo::copyTextToClipboard("kept");
  f.key({Input::KEY_CTRL}, Input::KEY_A);
  f.key({Input::KEY_CTRL}, Input::KEY_A + 2);
  f.key({Input::KEY_CTRL}, Input::KEY_A + 23);  // Ctrl+X
  ASSERT_TRUE(orvo::pasteTextFromClipboard(clip));
  EXPECT_EQ(clip, "kept");
  EXPECT_STREQ(f.box->getText(), "secretsecret") << "cut is refused too";
}

TEST(TextBox, PastesSeveralLinesAsOne) {
  Fixture f;
  std::string name;
  f.box->bindString(&name);
  struct Case {
    const char* clipboard;
    const char* text;
  } cases[] = {
      {"Cube\n", "Cube"},
      {"first\r\nsecond\nthird\r\n", "first second third"},
      {"a\tb\x1b" "c", "abc"},
      // Latin-1 bytes and a sequence cut short form no character; whole ones stay.
      {"Zo\xEB \xE6\x97\xA5\xF0\x9F\x98\x80 \xE6\x97", "Zo \xE6\x97\xA5\xF0\x9F\x98\x80 "},
  };
  for (const Case& c : cases) {
    f.key({Input::KEY_CTRL}, Input::KEY_A);
    orvo::copyTextToClipboard(c.clipboard);
    f.key({Input::KEY_CTRL}, Input::KEY_A + 21);  // Ctrl+V
    EXPECT_STREQ(f.box->getText(), c.text) << c.clipboard;
  }
}

TEST(TextBox, NothingToCopyOrPasteKeepsTextAndClipboard) {
  Fixture f;
  std::string name, clip;
  f.box->bindString(&name);
  f.replaceWith("Zo\xC3\xAB");
  orvo::copyTextToClipboard("kept");
  f.key({}, 25);  // End: nothing selected
  f.key({Input::KEY_CTRL}, Input::KEY_A + 2);  // Ctrl+C
  f.key({Input::KEY_CTRL}, Input::KEY_A + 23);  // Ctrl+X
  ASSERT_TRUE(orvo::pasteTextFromClipboard(clip));
  EXPECT_EQ(clip, "kept") << "an empty selection does not empty the clipboard";
  EXPECT_STREQ(f.box->getText(), "Zo\xC3\xAB");
  orvo::copyTextToClipboard("");
  f.key({Input::KEY_CTRL}, Input::KEY_A);
  f.key({Input::KEY_CTRL}, Input::KEY_A + 21);  // Ctrl+V
  EXPECT_STREQ(f.box->getText(), "Zo\xC3\xAB") << "pasting nothing does not erase the selected name";
}

TEST(TextBox, EditsStepOverWholeCharacters) {
  Fixture f;
  std::string name;
  f.box->bindString(&name);
  f.type("a\xC3\xA9");  // "aé"
  f.key({}, Input::KEY_BACKSPACE);
  EXPECT_STREQ(f.box->getText(), "a") << "one Backspace removes both bytes of the e";
  f.type("\xC3\xA9" "b");
  f.key({}, Input::KEY_LEFT);
  f.key({}, Input::KEY_LEFT);
  EXPECT_EQ(f.box->getCaret(), 1u);
  f.key({}, Input::KEY_DELETE);
  EXPECT_STREQ(f.box->getText(), "ab");
  f.box->setCaret(2, false);
  f.type("\xC3\xA9");
  f.box->setCaret(3, false);  // inside the e: moved to its start
  EXPECT_EQ(f.box->getCaret(), 2u);
  f.key({}, Input::KEY_RETURN);
  EXPECT_EQ(name, "ab\xC3\xA9");
}

// An owner shows a new, shorter text while the box is typed in: the caret and the selection
// stay inside it, so the keys that follow edit the new text (they threw std::out_of_range).
TEST(TextBox, ANewShorterTextKeepsTheCaretInside) {
  Fixture f;
  std::string name;
  f.box->bindString(&name);
  f.type("123456789012");
  f.box->setText("30.000");
  EXPECT_EQ(f.box->getCaret(), 6u);
  EXPECT_EQ(f.box->getAnchor(), 6u);
  f.type("5");
  EXPECT_STREQ(f.box->getText(), "30.0005");
  f.key({}, Input::KEY_LEFT);
  f.key({Input::KEY_SHIFT}, Input::KEY_LEFT);
  f.box->setText("a\xC3\xA9");  // the caret at 6, the anchor at 5: both past the end
  EXPECT_EQ(f.box->getCaret(), 3u);
  EXPECT_EQ(f.box->getAnchor(), 3u);
  f.box->setCaret(2, false);
  f.box->setText("\xC3\xA9");  // the caret now falls inside the e: moved to its start
  EXPECT_EQ(f.box->getCaret(), 0u);
  f.key({}, Input::KEY_BACKSPACE);
  f.type("x");
  EXPECT_STREQ(f.box->getText(), "x\xC3\xA9");
}

// A window closed while one of its boxes holds the keys: the box outlives it, kept by the focus
// alone, and must not write to what the window owned when the focus moves on. A box moved
// between parents while focused still commits.
TEST(TextBox, ABoxWhoseWindowWentCommitsNothingWhenTheFocusMoves) {
  Fixture f;
  int writes = 0;
  f.box->trackStringLambda([] { return std::string("old"); }, [&writes](std::string) { ++writes; });
  orvo::setKeyboardFocus(SmartReference<Control>(f.box.get()));
  f.replaceWith("typed");
  SmartReference<Control> other(new Control);
  f.placed.parent->removeChild(SmartReference<Control>(f.box.get()));
  other->addChild(SmartReference<Control>(f.box.get()));
  orvo::setKeyboardFocus(nullptr);
  EXPECT_EQ(writes, 1) << "moved to another parent, the box commits";

  orvo::setKeyboardFocus(SmartReference<Control>(f.box.get()));
  f.replaceWith("after");
  other = nullptr;  // the window goes, the focus keeps the box
  EXPECT_EQ(f.box->parentControl(), nullptr);
  orvo::setKeyboardFocus(nullptr);
  EXPECT_EQ(writes, 1) << "the box of a window that went commits nothing";
  EXPECT_EQ(f.changes, 1);
}

}  // namespace
