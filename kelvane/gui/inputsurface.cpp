/*
 * Turns pointer events into fields that callbacks read: a pointer handler writes the fields first
 * and calls tell last, so a callback sees the event it is told about. Presses and releases go
 * through recordPress, drags and moves through recordMotion; processKeyboard refreshes the
 * modifiers and tells nobody. A field that an event does not write keeps its earlier value, so a
 * plain move leaves button as the last press, release or drag set it.
 */
#include "gui/inputsurface.h"

namespace orvo {

namespace {

// PenSample starts as "pen, full pressure" elsewhere; a surface starts all zero.
PenSample zeroPen() {
  PenSample sample;
  sample.kind = 0;
  sample.pressure = sample.rotation = sample.tiltX = sample.tiltY = 0.0f;
  return sample;
}

// The bits add up: Shift and Alt held give 1 | 4 = 5.
uint16_t modifierMask(const Input& p_input) {
  uint16_t mask = 0;
  if (p_input.key(Input::KEY_SHIFT).down) mask |= MODIFIER_SHIFT;
  if (p_input.key(Input::KEY_CTRL).down) mask |= MODIFIER_CTRL;
  if (p_input.key(Input::KEY_ALT).down) mask |= MODIFIER_ALT;
  if (p_input.key(Input::KEY_CMD).down) mask |= MODIFIER_CMD;
  return mask;
}

}  // namespace

InputSurface::InputSurface() : previousPen(zeroPen()), currentPen(zeroPen()) { sceneChangeMode = 1; }

InputSurface::~InputSurface() = default;

void InputSurface::tell(const Function<void()>& p_callback) {
  if (!p_callback.empty()) p_callback.invokeWithSender(this);
}

void InputSurface::recordPress(MouseButton p_button, float p_x, float p_y, const Input& p_input) {
  // A press reads the modifiers held at it: the keyboard pass runs after the presses, and not
  // at all in a frame that the press itself makes active.
  modifiers = modifierMask(p_input);
  x = p_x;
  y = p_y;
  dx = dy = 0.0f;
  // Both samples come from the current frame, so a press shows no pen change, just as it shows no
  // movement.
  currentPen = p_input.pen.sample;
  previousPen = p_input.pen.sample;
  button = p_button;
}

void InputSurface::recordMotion(float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) {
  x = p_x;
  y = p_y;
  dx = p_dx;
  dy = p_dy;
  previousPen = p_input.previousPen.sample;
  currentPen = p_input.pen.sample;
}

void InputSurface::onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) {
  recordPress(p_button, p_x, p_y, p_input);
  tell(onDown);
}

void InputSurface::onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) {
  recordPress(p_button, p_x, p_y, p_input);
  tell(onUp);
}

void InputSurface::onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy,
                               const Input& p_input) {
  button = p_button;
  recordMotion(p_x, p_y, p_dx, p_dy, p_input);
  tell(onDrag);
}

void InputSurface::onMouseMove(float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) {
  recordMotion(p_x, p_y, p_dx, p_dy, p_input);
  tell(onMove);
}

bool InputSurface::onMouseWheel(float p_delta, const Input&) {
  wheel = p_delta;
  tell(onWheel);
  return !onWheel.empty();
}

void InputSurface::processKeyboard(const Input& p_input) { modifiers = modifierMask(p_input); }

void InputSurface::setHovered(bool p_hovered) {
  const bool was = hovered;
  // Leave is told before the flag falls and enter after it rises, so both callbacks find hovered
  // true; an unchanged flag tells nothing.
  if (was && !p_hovered) tell(onHoverLeave);
  hovered = p_hovered;
  if (!was && p_hovered) tell(onHoverEnter);
}

}  // namespace orvo
