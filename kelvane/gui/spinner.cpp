/*
 * Turns mouse input on a labelled arrow image into writes of one bound float. A press records the
 * starting value and which half was hit. The first drag event takes the cursor lock and cancels
 * the armed half, and a release with a half still armed makes the single step. Clicks and drags
 * both write through setValue, which also runs the change callback.
 */
#include "gui/spinner.h"

#include <cmath>

#include "gui/guidraw.h"
#include "gui/textdraw.h"
#include "gui/textlayout.h"
#include "gui/theme.h"
#include "cpr/mat.h"
#include "gui/desktop.h"

namespace orvo {

Spinner::Spinner(const char* p_label) {
  // The order matters: drawSelf picks index 1 while the upper half is pressed, 2 for the lower and
  // 0 otherwise.
  const char* names[3] = {"spinner.tga", "spinnerup.tga", "spinnerdown.tga"};
  for (int i = 0; i < 3; ++i) skins[i] = loadControlImageSRGB(names[i]);
  if (p_label) text = p_label;
  sceneChangeMode = 1;
}

Spinner::~Spinner() { endCursorLock(); }

void Spinner::onLeaveTree() {
  endCursorLock();
  awaitingDrag = false;
  upPressed = downPressed = false;
}

void Spinner::endCursorLock() {
  // The flag limits the release to a lock this spinner took, so destroying an idle spinner leaves
  // another control's drag alone. Repeated calls do nothing.
  if (!m_lockedCursor) return;
  m_lockedCursor = false;
  setCursorLocked(false);
  setCursorHidden(false);
}

void Spinner::setValue(float p_value) {
  if (p_value == 0.0f) p_value = 0.0f;  // -0 is stored as +0
  // An unsigned field stops at 0: below it the number would wrap to the largest one.
  if (p_value < 0.0f && bindsUnsigned()) p_value = 0.0f;
  // The callback may drop the last outside reference to this spinner; this one keeps it alive
  // until the function returns.
  SmartReference<Control> keep(this);
  recordUndoLabel();
  converter().setFloat(p_value);
  changeCallback.invokeWithSender(this, this);
}

void Spinner::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_width = skins[0] ? static_cast<float>(skins[0]->desc().width) : 0.0f;
  r_height = skins[0] ? static_cast<float>(skins[0]->desc().height) : 0.0f;
  // The 4 units are the gap between label and arrows, and drawSelf offsets the image by the same
  // sum.
  if (!text.empty()) r_width += measureTextWidth(textStyle, text.c_str()) + 4.0f;
  r_stretchX = stretchX;
  r_stretchY = stretchY;
}

void Spinner::drawSelf() {
  if (!GUIDraw::isQuadVisible(quad)) return;
  float a = 0.0f;
  if (!text.empty()) {
    TextStyle style = textStyle;
    const ThemeColor& c = enabled ? themeColorGrayCB() : themeColorGray6D();
    style.setColor(c.r, c.g, c.b, c.a);
    cpr::Mat::push();
    cpr::Mat::translate2D(quad.left(), quad.bottom() + std::floor((quad.height() - textStyle.size) * 0.5f));
    drawFormattedText(style, "%s", text.c_str());
    cpr::Mat::pop();
    a = measureTextWidth(textStyle, text.c_str()) + 4.0f;
  }
  TextureResource* image = skins[upPressed ? 1 : downPressed ? 2 : 0].get();
  if (!image || !skins[0]) return;
  GUIQuad q = quad;
  // The idle image sets the width for all three, so the arrows keep their size while pressed.
  q.setPositions(quad.left() + a, quad.bottom(), quad.left() + a + static_cast<float>(skins[0]->desc().width), quad.top());
  if (!enabled) {
    q.setColour(0.5f, 0.5f, 0.5f, 0.5f);
  } else if (isHovered(true)) {
    q.setColour(1.2f, 1.2f, 1.2f, 1.0f);
  }
  GUIDraw::bindProgram(&image->texture(), 0);
  GUIDraw::drawNineSlice(q, static_cast<int>(skins[0]->desc().width), static_cast<int>(skins[0]->desc().height), true);
  GUIDraw::flush();
}

void Spinner::onMouseDown(MouseButton p_button, float p_x, float p_y, const Input&) {
  // A drag whose release never came (its capture was dropped) left the lock to whoever ended it.
  if (m_lockedCursor && !isCursorLocked()) m_lockedCursor = false;
  upPressed = downPressed = false;
  awaitingDrag = true;
  if (p_button != LEFT || !enabled) return;
  toParentLocal(p_x, p_y);
  if (!quad.contains(p_x, p_y)) return;
  const float labelWidth = text.empty() ? 0.0f : measureTextWidth(textStyle, text.c_str());
  // A press on the label arms neither half but still records the start value, so a drag can begin
  // there.
  if (p_x > quad.left() + labelWidth + 4.0f) {
    if (p_y > (quad.bottom() + quad.top()) * 0.5f) {
      upPressed = true;
    } else {
      downPressed = true;
    }
  }
  // A value that is no number (an old or broken file) steps and drags from 0, as its slider's knob
  // sits at the start: from NaN every step would give NaN again and the spinner could not mend it.
  valueAtPress = converter().getFloat();
  if (!std::isfinite(valueAtPress)) valueAtPress = 0.0f;
  dragY = p_y;
  SmartReference<Control> keep(this);
  pressCallback.invokeWithSender(this, this);
}

void Spinner::onMouseDrag(MouseButton p_button, float p_x, float p_y, float, float p_dy, const Input&) {
  const float sign = p_dy < 0.0f ? -1.0f : 1.0f;
  // The power is taken of the magnitude and the sign put back, since a negative base with a
  // fractional exponent gives NaN. With exponent 2, a movement of -3 adds 9 to dragY.
  dragY -= sign * std::pow(std::fabs(p_dy), dragExponent);
  if (p_button != LEFT || !enabled) return;
  if (awaitingDrag) {
    if (!isCursorLocked()) {
      setCursorHidden(true);
      setCursorLocked(true);
      m_lockedCursor = true;
    }
    awaitingDrag = false;
  }
  // Without this, the release ending a drag would add a step as well.
  upPressed = downPressed = false;
  toParentLocal(p_x, p_y);
  // With the default scale and step of 0.1, an offset of 34 gives 3.4, rounded to 3, so a press at
  // 2.0 yields 2.3.
  float n = (dragY - p_y) * dragScale;
  if (roundDrag) n = std::round(n);
  // Counting from the value at the press keeps rounding errors from adding up over events.
  setValue(valueAtPress + n * step);
}

void Spinner::onMouseUp(MouseButton, float, float, const Input&) {
  // The press state is copied and cleared first, so the change callback already finds the spinner
  // idle.
  const bool up = upPressed, down = downPressed;
  upPressed = downPressed = false;
  const float base = valueAtPress;
  valueAtPress = 0.0f;
  dragY = 0.0f;
  if (up) setValue(base + step);
  if (down) setValue(base - step);
  if (!awaitingDrag && isCursorLocked()) {
    setCursorLocked(false);
    setCursorHidden(false);
  }
  m_lockedCursor = false;
}

}  // namespace orvo
