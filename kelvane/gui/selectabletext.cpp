/*
 * Lets the user select text with the mouse and copy it with the keyboard. A selection is a pair of
 * byte offsets into the text: selStart stays where the press landed and selEnd follows the drag,
 * so selEnd may be the smaller one. Equal offsets mean nothing is selected, and losing the focus
 * clears the pair.
 */
#include "gui/selectabletext.h"

#include <algorithm>

#include "cpr/mat.h"
#include "gui/clipboard.h"
#include "gui/framegui.h"
#include "gui/guiclock.h"
#include "gui/guidraw.h"
#include "gui/input.h"
#include "gui/textdraw.h"
#include "gui/textlayout.h"

namespace orvo {

namespace {

bool down(const Input& p_input, int32_t p_key) { return p_input.key(p_key).down != 0; }

}  // namespace

SelectableText::SelectableText(const char* p_text) : Text(p_text), selectionImage(loadControlImageSRGB("textboxselection.tga")) {}

SelectableText::~SelectableText() { selectionImage = nullptr; }

// Steps back over UTF-8 continuation bytes, so an offset never splits a character. For "a"
// followed by a two-byte letter, offset 2 becomes 1. Offsets past the end become the text's
// length.
uint32_t SelectableText::characterStart(const std::string& p_text, uint32_t p_offset) {
  const uint32_t n = static_cast<uint32_t>(p_text.size());
  uint32_t i = std::min(p_offset, n);
  while (i > 0 && i < n && (static_cast<unsigned char>(p_text[i]) & 0xC0u) == 0x80u) --i;
  return i;
}

uint32_t SelectableText::indexAt(float p_x, float p_y) {
  float x = p_x, y = p_y;
  Control::toParentLocal(x, y);
  const float localX = x - quad.left();
  // Text is measured downward from the quad's top, while the control's y grows upward.
  const float localY = quad.top() - y;
  const int32_t index = textIndexAt(textStyle, localX, localY, text.c_str());
  return characterStart(text, static_cast<uint32_t>(std::max(0, index)));
}

void SelectableText::onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) {
  // Timed by the presses' own times, so that a slow pass neither splits nor makes a double press.
  const double at = p_input.pressTime(p_button);
  // The double press leaves clickStart alone, so a third press still within the time of the first
  // selects everything again.
  if (at - clickStart < kDoubleClickTime) {
    selStart = 0;
    selEnd = static_cast<uint32_t>(text.size());
    return;
  }
  clickTimer = kDoubleClickTime;
  clickStart = at;
  selStart = selEnd = indexAt(p_x, p_y);
}

void SelectableText::onMouseDrag(MouseButton, float p_x, float p_y, float, float, const Input&) {
  selEnd = indexAt(p_x, p_y);
}

void SelectableText::animateSelf() { clickTimer -= guiFrameTime(); }

// Returns true only for keys it used. Ctrl+C without a selection is not handled, so the caller can
// offer it elsewhere.
bool SelectableText::onKeyDown(const Input& p_input) {
  if (!focused) return false;
  const bool shift = down(p_input, Input::KEY_SHIFT), ctrl = down(p_input, Input::KEY_CTRL);
  const bool alt = down(p_input, Input::KEY_ALT), cmd = down(p_input, Input::KEY_CMD);
  if (down(p_input, Input::KEY_ESCAPE) && !shift && !ctrl && !alt && !cmd) {
    selStart = selEnd = 0;
    setKeyboardFocus(nullptr, SmartReference<Control>(this));
    return true;
  }
  const bool ctrlOnly = ctrl && !shift && !alt && !cmd;
  // Relies on the letter keys having consecutive codes starting at KEY_A.
  auto pressed = [&p_input](char p_letter) { return p_input.key(Input::KEY_A + (p_letter - 'A')).pressed != 0; };
  if (ctrlOnly && pressed('C') && selStart != selEnd) {
    const uint32_t n = static_cast<uint32_t>(text.size());
    // Sorts the two ends, since a drag can run backwards, and limits them to the current length in
    // case the text became shorter after the selection was made.
    const uint32_t from = characterStart(text, std::min({selStart, selEnd, n}));
    const uint32_t to = characterStart(text, std::min(std::max(selStart, selEnd), n));
    if (to > from) copyTextToClipboard(text.substr(from, to - from).c_str());
    return true;
  }
  if (ctrlOnly && pressed('A')) {
    selStart = 0;
    selEnd = static_cast<uint32_t>(text.size());
    return true;
  }
  return false;
}

void SelectableText::setFocused(bool p_focused) {
  focused = p_focused;
  if (!p_focused) selStart = selEnd = 0;
}

void SelectableText::drawSelf() {
  cpr::Mat::push();
  // Puts the origin one text size below the quad's top, where the first line is drawn.
  cpr::Mat::translate2D(quad.left(), quad.top() - textStyle.size);
  // Drawn before the text so that the highlight lies behind the letters.
  if (selStart != selEnd && selectionImage)
    drawTextSelection(textStyle, static_cast<int32_t>(selStart), static_cast<int32_t>(selEnd), &selectionImage->texture(),
                      "%s", text.c_str());
  drawWrappedText(textStyle, wrappedFor(textStyle));
  cpr::Mat::pop();
}

}  // namespace orvo
