#include "gui/textbox.h"

#include <algorithm>
#include <cmath>

#include "core/actionnames.h"
#include "core/numbertext.h"
#include "cpr/mat.h"
#include "gui/clipboard.h"
#include "gui/contextmenu.h"
#include "gui/desktop.h"
#include "gui/framegui.h"
#include "gui/guiclock.h"
#include "gui/guidraw.h"
#include "gui/textdraw.h"
#include "gui/textlayout.h"
#include "gui/uiframe.h"

namespace orvo {

namespace {

bool isContinuation(char p_byte) { return (static_cast<uint8_t>(p_byte) & 0xC0) == 0x80; }

// The start of the character before byte p_index (0 at the start).
uint32_t previousChar(const std::string& p_text, uint32_t p_index) {
  if (p_index == 0) return 0;
  uint32_t i = std::min<uint32_t>(p_index, static_cast<uint32_t>(p_text.size())) - 1;
  while (i > 0 && isContinuation(p_text[i])) --i;
  return i;
}

// The start of the character after the one at byte p_index (the length at the end).
uint32_t nextChar(const std::string& p_text, uint32_t p_index) {
  const uint32_t n = static_cast<uint32_t>(p_text.size());
  if (p_index >= n) return n;
  uint32_t i = p_index + 1;
  while (i < n && isContinuation(p_text[i])) ++i;
  return i;
}

// Moved back onto the start of the character holding byte p_index, within the text.
uint32_t charStart(const std::string& p_text, uint32_t p_index) {
  const uint32_t n = static_cast<uint32_t>(p_text.size());
  uint32_t i = std::min(p_index, n);
  while (i > 0 && i < n && isContinuation(p_text[i])) --i;
  return i;
}

bool modifierDown(const Input& p_input, int32_t p_key) { return p_input.key(p_key).down != 0; }

}  // namespace

TextBox::TextBox(const char* p_text) {
  frameImage = loadControlImageSRGB("textboxframe.tga");
  selectionImage = loadControlImageSRGB("textboxselection.tga");
  if (p_text) text = p_text;
}

TextBox::~TextBox() { contextMenuExtender.reset(); }

void TextBox::refreshFromValue() {
  std::string value;
  if (!converter().toString(value)) value.clear();
  if (value.size() < 16) {
    char buffer[32];
    std::copy(value.begin(), value.end(), buffer);
    buffer[value.size()] = '\0';
    trimNumberText(buffer);
    value = buffer;
  }
  text = value;
  valueText = text;
  caret = anchor = static_cast<uint32_t>(text.size());
  blinkPhase = 0.0f;
}

void TextBox::setText(const char* p_text) {
  ValueTracker::setText(p_text);
  // A text shorter than the one being edited (an owner showing a new value while the box is
  // typed in) would leave the caret past its end, and the next key typed edited bytes the
  // text does not have.
  caret = charStart(text, caret);
  anchor = charStart(text, anchor);
}

std::string TextBox::shownText() const {
  if (!password) return text;
  std::string stars;
  for (char c : text)
    if (!isContinuation(c)) stars += '*';
  return stars;
}

std::string TextBox::selectedText() const {
  const uint32_t a = std::min(caret, anchor), b = std::max(caret, anchor);
  return text.substr(a, b - a);
}

void TextBox::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  const float h = std::floor(textStyle.size * 1.25f);
  r_height = h;
  r_width = compactWidth ? std::floor(h * 1.333f) : 2.0f * h;
  r_stretchX = stretchX;
  r_stretchY = stretchY;
  if (fixedWidth != 0.0f) {
    r_width = fixedWidth;
    r_stretchX = false;
  }
}

uint32_t TextBox::charIndexAt(float p_x) {
  const std::string shown = shownText();
  const float d = p_x - 3.0f + scroll;
  // Walk the character boundaries of the shown text; in password mode they map one to one to
  // the characters of the text.
  uint32_t shownAt = 0, textAt = 0;
  float previous = 0.0f;
  bool first = true;
  while (true) {
    const float w = measureTextWidth(textStyle, shown.c_str(), static_cast<int32_t>(shownAt));
    if (d < w) {
      if (!first && w - d > d - previous) return previousChar(text, textAt);
      return textAt;
    }
    if (shownAt >= shown.size()) break;
    previous = w;
    first = false;
    shownAt = nextChar(shown, shownAt);
    textAt = nextChar(text, textAt);
  }
  return static_cast<uint32_t>(text.size());
}

void TextBox::setCaret(uint32_t p_index, bool p_extend) {
  caret = charStart(text, p_index);
  blinkPhase = 0.0f;
  if (!p_extend) anchor = caret;
}

void TextBox::moveCaret(uint32_t p_index) { setCaret(p_index, extending); }

void TextBox::selectAll() {
  caret = 0;
  anchor = static_cast<uint32_t>(text.size());
  blinkPhase = 0.0f;
}

void TextBox::deleteSelection() {
  if (text.empty() || caret == anchor) return;
  const uint32_t a = std::min(caret, anchor), b = std::max(caret, anchor);
  text.erase(a, b - a);
  caret = anchor = a;
}

void TextBox::deleteBackward() {
  if (text.empty()) return;
  if (caret != anchor) {
    deleteSelection();
  } else if (caret > 0) {
    const uint32_t start = previousChar(text, caret);
    text.erase(start, caret - start);
    caret = anchor = start;
  }
  blinkPhase = 0.0f;
}

void TextBox::deleteForward() {
  if (text.empty()) return;
  if (caret != anchor) {
    deleteSelection();
  } else if (caret < text.size()) {
    text.erase(caret, nextChar(text, caret) - caret);
    caret = anchor = std::min(caret, static_cast<uint32_t>(text.size()));
  }
  blinkPhase = 0.0f;
}

void TextBox::insertAtCaret(const std::string& p_text) {
  deleteSelection();
  text.insert(caret, p_text);
  caret = anchor = std::min(caret + static_cast<uint32_t>(p_text.size()), static_cast<uint32_t>(text.size()));
  blinkPhase = 0.0f;
}

void TextBox::onTextInput(const char* p_text) {
  if (!focused || !enabled || !p_text) return;
  SmartReference<Control> keep(this);
  insertAtCaret(p_text);
  onEdit.invokeWithSender(this, this);
}

float TextBox::localX(float p_x, float p_y) const {
  toLocal(this, p_x, p_y);
  return p_x;
}

void TextBox::onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) {
  if (p_button != LEFT) return;
  // Timed by the presses' own times, so that a slow pass neither splits nor makes a double click.
  const double at = p_input.pressTime(LEFT);
  if (at - doubleClickStart < kDoubleClickTime) {
    selectAll();
    return;
  }
  doubleClickTimer = kDoubleClickTime;
  doubleClickStart = at;
  caret = anchor = std::min(charIndexAt(localX(p_x, p_y)), static_cast<uint32_t>(text.size()));
  blinkPhase = 0.0f;
}

void TextBox::onMouseDrag(MouseButton p_button, float p_x, float p_y, float, float, const Input&) {
  if (p_button != LEFT) return;
  // The press is the fixed end and the caret follows the pointer, so that Shift with an arrow,
  // Home or End goes on from where the drag ended, and a drag past the edge scrolls the text.
  caret = charIndexAt(localX(p_x, p_y));
  blinkPhase = 0.0f;
}

void TextBox::copySelection(bool p_cut) {
  // With nothing selected the clipboard keeps what another copy put there.
  if (password || caret == anchor) return;
  copyTextToClipboard(selectedText().c_str());
  if (p_cut) deleteSelection();
}

void TextBox::pasteClipboard() {
  std::string pasted;
  // An empty clipboard pastes nothing, and the selection it would have replaced stays.
  if (!pasteTextFromClipboard(pasted) || pasted.empty()) return;
  // The box holds one line, as typing gives it: a line end after the text is dropped, one
  // between lines becomes a blank, and other control characters, which no key types, are left
  // out. A name pasted from several lines never carries a line break into a saved file. Bytes
  // that form no UTF-8 character (text another program put there in a legacy encoding) are left
  // out too, so that a name never holds half of a character.
  while (!pasted.empty() && (pasted.back() == '\n' || pasted.back() == '\r')) pasted.pop_back();
  std::string line;
  line.reserve(pasted.size());
  for (size_t i = 0; i < pasted.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(pasted[i]);
    if (ch == '\r' && i + 1 < pasted.size() && pasted[i + 1] == '\n') continue;
    if (ch == '\n' || ch == '\r') {
      line += ' ';
    } else if (ch >= 0x80) {
      const uint32_t bytes = decodeTextChar(pasted.c_str(), static_cast<uint32_t>(i),
                                            static_cast<uint32_t>(pasted.size())).bytes;
      if (bytes > 1) line.append(pasted, i, bytes);
      i += bytes - 1;
    } else if (ch >= 32 && ch != 127) {
      line += static_cast<char>(ch);
    }
  }
  insertAtCaret(line);
}

bool TextBox::onKeyDown(const Input& p_input) {
  if (!focused || !enabled) return false;
  SmartReference<Control> keep(this);
  const bool plain = p_input.noModifierDown();
  // 1: the arrows up and down, Escape, Backspace.
  if (p_input.key(Input::KEY_UP).down && plain) {
    onUp.invokeWithSender(this, this);
  } else if (p_input.key(Input::KEY_DOWN).down && plain) {
    onDown.invokeWithSender(this, this);
  } else if (p_input.key(Input::KEY_ESCAPE).down && plain) {
    refreshFromValue();
    setKeyboardFocus(nullptr, SmartReference<Control>(this));
    onCancel.invokeWithSender(this, this);
  } else if (p_input.key(Input::KEY_BACKSPACE).pressed && p_input.isKeyComboDown(Input::KEY_BACKSPACE, 0)) {
    deleteBackward();
    onEdit.invokeWithSender(this, this);
  }
  // 2: caret keys, Del, Return and Tab, on a text that is not empty. Shift is read from this
  // pass: pressed together with the arrow it extends the selection, whatever the last pass saw.
  extending = p_input.key(Input::KEY_SHIFT).down != 0;
  const bool shiftOnly = !modifierDown(p_input, Input::KEY_CTRL) && !modifierDown(p_input, Input::KEY_ALT) &&
                         !modifierDown(p_input, Input::KEY_CMD);
  const uint32_t length = static_cast<uint32_t>(text.size());
  if (!text.empty() && shiftOnly) {
    constexpr int32_t kHome = 24, kEnd = 25;
    if (p_input.key(Input::KEY_LEFT).down) {
      moveCaret(previousChar(text, caret));
    } else if (p_input.key(Input::KEY_RIGHT).down) {
      moveCaret(nextChar(text, caret));
    } else if (p_input.key(Input::KEY_DELETE).down && plain) {
      deleteForward();
      onEdit.invokeWithSender(this, this);
    } else if ((p_input.key(Input::KEY_RETURN).down || p_input.key(Input::KEY_TAB).down) && plain) {
      caret = anchor = length;
      blinkPhase = 0.0f;
      if (p_input.key(Input::KEY_RETURN).down) {
        setKeyboardFocus(nullptr, SmartReference<Control>(this));
        onEnter.invokeWithSender(this, this);
      } else {
        onTab.invokeWithSender(this, this);
      }
    } else if (p_input.key(kHome).down) {
      moveCaret(0);
    } else if (p_input.key(kEnd).down) {
      moveCaret(length);
    }
  }
  // 3: the clipboard keys, with exactly Ctrl held.
  const bool ctrlOnly = modifierDown(p_input, Input::KEY_CTRL) && !modifierDown(p_input, Input::KEY_SHIFT) &&
                        !modifierDown(p_input, Input::KEY_ALT) && !modifierDown(p_input, Input::KEY_CMD);
  if (ctrlOnly) {
    auto letter = [&p_input](char p_letter) {
      const KeyState& k = p_input.key(Input::KEY_A + (p_letter - 'A'));
      return k.down && k.pressed;
    };
    if (letter('X')) {
      copySelection(true);
    } else if (letter('C')) {
      copySelection(false);
    } else if (letter('V')) {
      pasteClipboard();
    } else if (letter('A')) {
      selectAll();
    }
  }
  // 4: the key repeats.
  handleShortcut(p_input);
  return true;
}

void TextBox::handleShortcut(const Input& p_input) {
  const int32_t keys[4] = {Input::KEY_DELETE, Input::KEY_BACKSPACE, Input::KEY_LEFT, Input::KEY_RIGHT};
  for (int i = 0; i < 4; ++i) {
    const KeyState& k = p_input.key(keys[i]);
    if (k.pressed) repeatTimers[i] = kRepeatDelay;
    if (!k.down) repeatTimers[i] = -1.0f;
  }
  extending = p_input.key(Input::KEY_SHIFT).down != 0;
}

void TextBox::animateSelf() {
  if (converter().pollChanged()) refreshFromValue();
  if (!focused) {
    scroll = 0.0f;
    return;
  }
  // Shortcuts reach the box only on passes where a key went down: the repeats and Shift are
  // read from its frame's input at every tick, so that a released key stops at once.
  if (UIFrame* frame = frameHoldingControl(this)) handleShortcut(frame->getInput());
  const float dt = guiFrameTime();
  blinkPhase += dt;
  if (blinkPhase > 1.0f) blinkPhase -= 1.0f;
  doubleClickTimer -= dt;
  const std::string shown = shownText();
  const float W = quad.width(), half = textStyle.size * 0.5f;
  // The caret's place in the shown text: the same number of characters as in the text.
  uint32_t shownCaret = 0;
  for (uint32_t i = 0; i < caret && shownCaret < shown.size(); i = nextChar(text, i))
    shownCaret = nextChar(shown, shownCaret);
  const float c = measureTextWidth(textStyle, shown.c_str(), static_cast<int32_t>(shownCaret));
  const float v = W + scroll - half;
  if (c > v) {
    scroll += c - v;
  } else if (scroll > c) {
    scroll = c;
  }
  scroll = std::min(scroll, std::max(0.0f, measureTextWidth(textStyle, shown.c_str()) - W + half));
  for (int i = 0; i < 4; ++i) {
    if (repeatTimers[i] < 0.0f) continue;
    repeatTimers[i] -= dt;
    if (repeatTimers[i] >= 0.0f) continue;
    repeatTimers[i] = kRepeatInterval;
    switch (i) {
      case REPEAT_DELETE: deleteForward(); break;
      case REPEAT_BACKSPACE: deleteBackward(); break;
      case REPEAT_LEFT: moveCaret(previousChar(text, caret)); break;
      case REPEAT_RIGHT: moveCaret(nextChar(text, caret)); break;
    }
  }
}

void TextBox::setFocused(bool p_focused) {
  focused = p_focused;
  const bool orphaned = !p_focused && focusedInTree && !parent;
  if (p_focused) focusedInTree = parent != nullptr;
  if (p_focused && selectAllOnFocus) {
    caret = 0;
    anchor = static_cast<uint32_t>(text.size());
  } else if (!orphaned) {
    commit();
  }
  if (!p_focused) setCursor(0);
  // A click that gives the focus back starts a double click of its own.
  if (!p_focused) doubleClickStart = -1.0e9;
}

void TextBox::setHovered(bool p_hovered) {
  hovered = p_hovered;
  setCursor(p_hovered ? 1 : 0);  // the text beam while over the box
}

void TextBox::commit() {
  SmartReference<Control> keep(this);
  // The shown text of a number is shortened (0.00005 shows as 0.0): left as shown, it is not
  // the value, and reading it back would overwrite the value with the shortened one. Nothing
  // changes then, the caret and selection neither (a commit as a menu opens keeps them).
  if (text == valueText) return;
  converter().normalizeText(text);
  if ((!acceptsText || acceptsText(text)) && converter().fromString(text.c_str())) {
    // The value is taken now; the step that holds it is recorded when the interaction ends.
    noteControlEdit();
    if (!converter().pollChanged()) return;
    recordUndoLabel();
    onChange.invokeWithSender(this, this);
  }
  refreshFromValue();
}

ContextMenu* TextBox::getContextMenu(float, float, const Input&) {
  ContextMenu* menu = new ContextMenu;
  SmartReference<TextBox> box(this);
  menu->addItem("Cut", [box](Control*) { box->copySelection(true); });
  menu->addItem("Copy", [box](Control*) { box->copySelection(false); });
  const int paste = menu->addItem("Paste", [box](Control*) { box->pasteClipboard(); });
  // The clipboard is read once, as the menu opens: the check runs every frame the menu is drawn,
  // and fetching a long text from the window system each time made the open menu crawl.
  std::string clip;
  const bool canPaste = pasteTextFromClipboard(clip);
  menu->setItemEnabledCheck(paste, [canPaste](int) { return canPaste; });
  if (contextMenuExtender) contextMenuExtender(menu);
  return menu;
}

void TextBox::drawSelf() {
  if (!GUIDraw::isQuadVisible(quad)) return;
  if (!noFrame && frameImage) {
    GUIQuad q = quad;
    if (!enabled) q.setColour(0.5f, 0.5f, 0.5f, 0.5f);
    GUIDraw::bindProgram(&frameImage->texture(), 0);
    GUIDraw::drawNineSlice(q, static_cast<int>(frameImage->desc().width), static_cast<int>(frameImage->desc().height),
                           true);
    GUIDraw::flush();
  }
  const std::string shown = shownText();
  auto shownOffset = [&](uint32_t p_textIndex) {
    uint32_t at = 0;
    for (uint32_t i = 0; i < p_textIndex && at < shown.size(); i = nextChar(text, i)) at = nextChar(shown, at);
    return at;
  };
  float sx = quad.left() + 1.0f, sy = quad.bottom() + 1.0f;
  if (parent) toRoot(parent, sx, sy);
  GUIRect clip;
  clip.x = static_cast<uint32_t>(std::max(0.0f, sx));
  clip.y = static_cast<uint32_t>(std::max(0.0f, sy));
  clip.width = static_cast<uint32_t>(std::max(0.0f, quad.width() - 2.0f));
  clip.height = static_cast<uint32_t>(std::max(0.0f, quad.height() - 2.0f));
  GUIDraw::pushScissor(clip, true);
  cpr::Mat::push();
  cpr::Mat::translate2D(quad.left() + 3.0f - scroll, std::floor(quad.centreY() - textStyle.size * 0.5f));
  const float F = textStyle.size;
  if (focused && caret != anchor && selectionImage) {
    const uint32_t a = shownOffset(std::min(caret, anchor)), b = shownOffset(std::max(caret, anchor));
    GUIQuad q;
    q.setRect(measureTextWidth(textStyle, shown.c_str(), static_cast<int32_t>(a)), 0.0f,
              measureTextWidth(textStyle, shown.c_str(), static_cast<int32_t>(b)), F);
    GUIDraw::bindProgram(&selectionImage->texture(), 0);
    GUIDraw::addQuad(q);
    GUIDraw::flush();
  }
  TextStyle style = textStyle;
  if (!enabled) {
    style.setColor(0.3f, 0.3f, 0.3f, 0.5f);
  } else if (focused) {
    style.setColor(1.0f, 1.0f, 1.0f, 1.0f);
  }
  drawFormattedText(style, "%s", shown.c_str());
  if (focused && enabled && blinkPhase < 0.5f) {
    const float x = std::floor(measureTextWidth(textStyle, shown.c_str(), static_cast<int32_t>(shownOffset(caret))));
    GUIQuad q;
    q.setRect(x, 1.0f, x + 1.2f, F - 1.0f);
    GUIDraw::bindProgram(nullptr, 0);
    GUIDraw::addQuad(q);
    GUIDraw::flush();
  }
  cpr::Mat::pop();
  GUIDraw::popScissor();
}

}  // namespace orvo
