/*
 * Implements a panel whose content slides open below a header, and a text box that stays a label
 * until a second quick click. In the panel, open is the goal and openAmount the state shown:
 * toggling changes only the goal, animateSelf moves the amount, and layout places content, header
 * and arrow from it, with y growing upward. In the text box, setFocused chooses between label and
 * edit from press times, and drawing, hovering and the edit hand-over follow the focused flag it
 * leaves.
 */
#include "gui/discloseable.h"

#include <algorithm>
#include <cmath>

#include "gui/cliprect.h"
#include "gui/desktop.h"
#include "gui/framegui.h"
#include "gui/guiclock.h"
#include "gui/guidraw.h"

namespace orvo {

namespace {

constexpr float kSlideRate = 10.0f;  // openAmount per second: a full slide takes 0.1 s
constexpr float kIndent = 20.0f;     // the arrow's column
constexpr float kArrowSize = 20.0f;
// Lies below kDoubleClickWindow, so a timer just refilled to 0.333 by a first click is still above
// it.
constexpr float kEditEndLimit = 0.3f;
constexpr int kCursorTextBeam = 1;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Discloseable

Discloseable::Discloseable() : arrow(new ToggleButton) {
  arrow->setCompact(true);
  arrow->setIcons(loadControlImageClamped("drawerbuttonopen.tga"), loadControlImageClamped("drawerbuttonclosed.tga"));
  arrow->setOn(open);
  Discloseable* self = this;
  arrow->clickCallback = [self](Button*) { self->onArrowToggled(); };
  frameSkin = loadControlImageSRGB("windowframe.tga");
  addChild(SmartReference<Control>(arrow.get()));
}

Discloseable::~Discloseable() {
  // The callback captures this panel as a raw pointer, so it is cleared in case the arrow outlives
  // the panel.
  arrow->clickCallback = nullptr;
  header = nullptr;
  content = nullptr;
}

void Discloseable::setHeader(SmartReference<Control> p_header) {
  if (header) removeChild(SmartReference<Control>(header.get()));
  header = std::move(p_header);
  if (header) addChild(SmartReference<Control>(header.get()));
  layout();
}

void Discloseable::setContent(SmartReference<Control> p_content) {
  if (content) removeChild(SmartReference<Control>(content.get()));
  content = std::move(p_content);
  layout();
}

void Discloseable::setOpen(bool p_open) {
  if (open == p_open) return;
  // Stored before the arrow is switched: if the arrow reports the change, onArrowToggled finds
  // equal states and returns, and toggleCallback is told once.
  open = p_open;
  arrow->setOn(open);
  layout();
  toggleCallback.invokeWithSender(this);
}

void Discloseable::onArrowToggled() {
  if (arrow->isOn() == open) return;
  open = arrow->isOn();
  layout();
  toggleCallback.invokeWithSender(this);
}

void Discloseable::layout() {
  SmartReference<Control> keep(this);
  arrow->setHidden(!content);
  if (content) {
    // Taken out and put back on each pass, so the one test of openAmount decides whether it is a
    // child.
    removeChild(SmartReference<Control>(content.get()));
    if (openAmount != 0.0f) addChild(SmartReference<Control>(content.get()));
  }
  const float avail = quad.width() - kIndent;
  float y = 3.0f;
  if (content && openAmount != 0.0f) {
    float cw = 0.0f, ch = 0.0f;
    bool sx = false, sy = false;
    content->getLayoutSize(cw, ch, sx, sy);
    if (sx) cw = avail;
    // Rounded up here and down for the header, so for a whole ch the two sum to ch + 2 and the gap
    // above the content stays 2. With ch 41 and openAmount 0.5, k is 22: the content spans -19 to
    // 22 and the header starts at 24.
    const float k = std::ceil((1.0f - openAmount) * (ch + 2.0f));
    GUIQuad q = content->getQuad();
    q.setPositions(kIndent, 3.0f - k, kIndent + cw, 3.0f - k + ch);
    content->setQuad(q);
    y = 3.0f + std::floor((ch + 2.0f) * openAmount);
  }
  float arrowBottom = quad.height() - kArrowSize;
  if (header) {
    float hw = 0.0f, hh = 0.0f;
    bool sx = false, sy = false;
    header->getLayoutSize(hw, hh, sx, sy);
    if (sx) hw = avail;
    GUIQuad q = header->getQuad();
    q.setPositions(kIndent, y, kIndent + hw, y + hh);
    header->setQuad(q);
    arrowBottom = y + (hh - kArrowSize) / 2.0f;
  }
  GUIQuad q = arrow->getQuad();
  q.setPositions(2.0f, arrowBottom, 18.0f, arrowBottom + kArrowSize);
  arrow->setQuad(q);
}

void Discloseable::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  float hw = 0.0f, hh = 0.0f;
  if (header) {
    hw = header->getQuad().width();
    hh = header->getQuad().height();
  }
  r_width = hw;
  // Agrees with layout, which leaves 3 below the header. A header 24 high and content 40 high,
  // half open, give 29 + 21 = 50.
  r_height = std::max(hh, 18.0f) + 5.0f;
  if (content && openAmount != 0.0f) r_height += std::floor((content->getQuad().height() + 2.0f) * openAmount);
  r_stretchX = true;
  r_stretchY = false;
}

void Discloseable::setQuad(const GUIQuad& p_quad) {
  const float w = quad.width(), h = quad.height();
  Control::setQuad(p_quad);
  if (quad.width() != w || quad.height() != h) layout();
}

void Discloseable::animateSelf() {
  const float target = open ? 1.0f : 0.0f;
  if (openAmount == target) return;
  if (animate) {
    const float step = kSlideRate * guiFrameTime();
    // The clamp lands exactly on 0 or 1, which the equality test above and the comparisons with 0
    // in layout rely on. A frame of 0.02 s moves the amount by 0.2.
    openAmount = std::clamp(openAmount < target ? openAmount + step : openAmount - step, 0.0f, 1.0f);
  } else {
    openAmount = target;
  }
  // The children are placed before the parents are asked to lay out, because getLayoutSize reads
  // the quads of header and content.
  layout();
  requestLayout();
}

void Discloseable::drawSelf() {
  if (!frameSkin) return;
  GUIDraw::bindProgram(&frameSkin->texture(), 0);
  GUIDraw::drawNineSlice(quad, static_cast<int>(frameSkin->desc().width), static_cast<int>(frameSkin->desc().height),
                         true);
  GUIDraw::flush();
}

bool Discloseable::getClipRect(GUIRect& r_rect) {
  r_rect = insetClipRect(*this, 1.0f, 0.0f);
  return true;
}

// ---------------------------------------------------------------------------------------------
// DoubleClickText

DoubleClickText::DoubleClickText() { bindString(&value); }

DoubleClickText::~DoubleClickText() {
  if (cursorPushed) popCursor();
  contextMenuProvider.reset();
}

void DoubleClickText::animateSelf() {
  // Stands still while editing, so the end of an edit sees the time that was left when it began.
  if (!focused) clickTimer -= guiFrameTime();
  TextBox::animateSelf();
}

void DoubleClickText::drawSelf() {
  // Not editing, the frame is left out and only the text shows.
  const bool frameless = noFrame;
  if (!focused) noFrame = true;
  TextBox::drawSelf();
  noFrame = frameless;
}

void DoubleClickText::onMouseUp(MouseButton p_button, float, float, const Input&) {
  if (p_button == LEFT && !focused) releaseCallback.invokeWithSender(this);
}

ContextMenu* DoubleClickText::getContextMenu(float p_x, float p_y, const Input& p_input) {
  if (contextMenuProvider && !focused) return contextMenuProvider();
  focused = true;
  return TextBox::getContextMenu(p_x, p_y, p_input);
}

void DoubleClickText::setFocused(bool p_focused) {
  if (!parent) {
    focused = p_focused;
    return;
  }
  SmartReference<Control> keep(this);
  const double clickTime = p_focused ? currentPressTime() : 0.0;
  // Presses at 10.0 and 10.2 are 0.2 s apart and start an edit; presses at 10.0 and 10.4 are two
  // first clicks.
  if (p_focused && !focused && !(clickTime - firstClickTime < kDoubleClickWindow)) {
    // A first click: the window opens and the text stays a label.
    focused = true;
    clickTimer = kDoubleClickWindow;
    // This nested call resets firstClickTime, so the click's time is stored only after it. The
    // timer, still full, keeps the call from telling editEndCallback.
    setFocused(false);
    firstClickTime = clickTime;
    firstClickCallback.invokeWithSender(this);
    return;
  }
  if (p_focused) {
    firstClickTime = -1.0e9;
    TextBox::setFocused(true);
    setCaret(0, false);
    setCaret(static_cast<uint32_t>(text.size()), true);
    // setHovered pushes the beam only while editing, so a pointer already resting on the label
    // gets it here.
    if (hovered && !cursorPushed) cursorPushed = pushCursor(kCursorTextBeam);
    return;
  }
  TextBox::setFocused(false);
  // The focus went to another control: a click there ends the double-click window, so the next
  // click here is a first click again (the row of a renamed layer may have moved under it).
  firstClickTime = -1.0e9;
  // The drop right after a first click happens with the window still full and is no edit.
  if (clickTimer <= kEditEndLimit) {
    editEndCallback.invokeWithSender(this);
    if (cursorPushed) {
      popCursor();
      cursorPushed = false;
    }
  }
}

bool DoubleClickText::isTextEdited() {
  std::string shown;
  // A value that cannot be converted counts as empty, so any text in the box is then an edit.
  if (!converter().toString(shown)) shown.clear();
  return text != shown;
}

void DoubleClickText::releaseValue() {
  value = text;
  bindString(&value);
}

void DoubleClickText::takeOverEdit(DoubleClickText& r_from) {
  SmartReference<Control> keep(this), from(&r_from);
  // Read before releaseValue: afterwards the box's own string equals its text and the comparison
  // would find no edit.
  const bool edited = r_from.isTextEdited();
  const std::string typed = r_from.text;
  const uint32_t caretAt = r_from.getCaret(), anchorAt = r_from.getAnchor();
  r_from.releaseValue();
  // The focus arrives as a second click would: editing, the whole text selected.
  firstClickTime = currentPressTime();
  setKeyboardFocus(SmartReference<Control>(this), nullptr);
  if (!edited || !focused) return;
  // Gaining the focus selected this box's own text, so the carried text and selection go in
  // afterwards: first the anchor, then the caret extending from it.
  text = typed;
  setCaret(anchorAt, false);
  setCaret(caretAt, true);
}

void DoubleClickText::finishEdit(SmartReference<Control> p_focus) {
  SmartReference<Control> keep(this);
  // Losing the focus then writes only into the box's own string.
  if (!isTextEdited()) releaseValue();
  if (getKeyboardFocus().get() == this) setKeyboardFocus(std::move(p_focus), nullptr);
}

void DoubleClickText::setHovered(bool p_hovered) {
  hovered = p_hovered;
  if (!focused) return;
  if (p_hovered && !cursorPushed) {
    cursorPushed = pushCursor(kCursorTextBeam);
  } else if (!p_hovered && cursorPushed) {
    popCursor();
    cursorPushed = false;
  }
}

}  // namespace orvo
