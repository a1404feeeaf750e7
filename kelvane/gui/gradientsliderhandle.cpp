/*
 * Tells single, double and right presses on a knob apart, and draws the knob with its colour
 * square. Hit tests and drawing both apply knobOffsetY, so the raised weight dots are hit where
 * they are seen.
 */
#include "gui/gradientsliderhandle.h"

#include "core/cursor.h"
#include "gui/guiclock.h"
#include "gui/guidraw.h"
#include "image/srgb.h"

namespace orvo {

GradientSliderHandle::GradientSliderHandle(const char* p_name) : Slider(p_name) {}

GUIQuad GradientSliderHandle::raisedKnobRect() {
  GUIQuad r = knobRect();
  r.translate(0.0f, knobOffsetY);
  return r;
}

void GradientSliderHandle::onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) {
  if (!enabled || !visible) return;
  float x = p_x, y = p_y;
  toLocal(this, x, y);
  const bool onKnob = raisedKnobRect().contains(x, y);
  if (p_button == RIGHT) {
    if (onKnob) onRightPress.invokeWithSender(this, this);
    return;
  }
  if (p_button != LEFT) return;
  // The callbacks below may rebuild the strip and drop this knob, which must live until the method
  // returns.
  SmartReference<Control> keep(this);
  m_dragging = m_dragAnywhere || onKnob;
  if (m_dragging && !m_cursorPushed) m_cursorPushed = pushCursor(m_vertical ? 5 : 4);
  const double now = p_input.pressTime(LEFT);
  const double previous = lastPressTime;
  lastPressTime = now;
  // The second press replaces onPress with onDoubleClick, and each left press restarts the
  // interval: presses at 1.0, 1.2 and 1.4 s give one press and two double clicks.
  if (onKnob && now - previous < kDoubleClickTime) {
    // m_cursorPushed keeps pushes and pops balanced; the cursor is restored before the callback
    // runs.
    if (m_cursorPushed) popCursor();
    m_cursorPushed = false;
    onDoubleClick.invokeWithSender(this, this);
  } else if (onKnob) {
    onPress.invokeWithSender(this, this);
  }
  float a = 0.0f, b = 0.0f;
  knobSpanX(&a, &b);
  if (x < a || x > b) onMouseDrag(p_button, p_x, p_y, 0.0f, 0.0f, p_input);
}

void GradientSliderHandle::onMouseMove(float p_x, float p_y, float, float, const Input&) {
  if (!enabled || !visible) return;
  float x = p_x, y = p_y;
  toLocal(this, x, y);
  m_knobHovered = m_dragAnywhere || raisedKnobRect().contains(x, y);
}

void GradientSliderHandle::drawHorizontal() {
  if (!visible) return;
  float x0 = 0.0f;
  knobSpanX(&x0, nullptr);
  const float left = quad.left() + x0, bottom = quad.bottom() + knobOffsetY;
  drawKnob(left, bottom, left + knobWidth(), bottom + knobHeight());
  if (!stop || !showStopColor) return;
  float colour[4] = {stop->color[0], stop->color[1], stop->color[2], 1.0f};
  // Encoded greys are converted so that both kinds of stop reach the quad as linear colours.
  // Opacity is always drawn as 1.
  if (grayStops) srgbToLinear(colour, colour);
  GUIQuad square = GUIQuad::rect(left + 5.0f, bottom + 3.0f, left + 11.0f, bottom + 9.0f);
  square.setColour(colour);
  GUIDraw::bindProgram(nullptr, 0);
  GUIDraw::addQuad(square);
  GUIDraw::flush();
}

}  // namespace orvo
