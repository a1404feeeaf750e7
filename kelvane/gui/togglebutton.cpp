/*
 * Flips or follows a two-state value and swaps the icon with it. A bound flag is only read here,
 * so the click callback has to write the new state back, or the next followBound undoes the flip.
 */
#include "gui/togglebutton.h"

namespace orvo {

void ToggleButton::onMouseUp(MouseButton p_button, float, float, const Input&) {
  if (p_button != LEFT) return;
  const bool wasPressed = pressed;
  pressed = false;
  if (!wasPressed || !enabled) return;
  // The callback may drop the last outside reference; this one keeps the button alive until it
  // returns.
  SmartReference<Control> keep(this);
  followBound();
  on = !on;
  setIcon(on ? onIcon : offIcon);
  recordUndoLabel();
  clickCallback.invokeWithSender(this, this);
}

void ToggleButton::setIcons(SmartReference<TextureResource> p_onIcon, SmartReference<TextureResource> p_offIcon) {
  onIcon = std::move(p_onIcon);
  offIcon = std::move(p_offIcon);
  setIcon(on ? onIcon : offIcon);
}

void ToggleButton::bindBool(const bool* p_value) {
  bound = p_value;
  followBound();
}

void ToggleButton::followBound() {
  if (bound && *bound != on) setOn(*bound);
}

void ToggleButton::animateSelf() {
  followBound();
  Button::animateSelf();
}

void ToggleButton::drawSelf() {
  followBound();
  Button::drawSelf();
}

void ToggleButton::setOn(bool p_on) {
  on = p_on;
  setIcon(on ? onIcon : offIcon);
}

}  // namespace orvo
