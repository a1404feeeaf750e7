// ToggleButton: a two-state button. A click flips the state, shows the icon of the new state
// and then runs the click callback; setOn changes the state without a callback. A button bound to
// a flag (bindBool) shows the flag as it is whenever it animates, draws or is clicked, so a reset
// or a script that changes the flag behind the button is what the button shows and flips.
#pragma once

#include "gui/button.h"

namespace orvo {

class ToggleButton : public Button {
 public:
  explicit ToggleButton(const char* p_label = nullptr) : Button(p_label) {}

  // A left release that ends a left press on the enabled button flips the state.
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;

  // Stores both icons and shows the one of the current state.
  void setIcons(SmartReference<TextureResource> p_onIcon, SmartReference<TextureResource> p_offIcon);
  void setOn(bool p_on);
  bool isOn() const { return on; }
  // The flag the state follows (none: the state is the button's own). The click callback still
  // writes the flag; the button only reads it.
  void bindBool(const bool* p_value);

  void animateSelf() override;
  void drawSelf() override;

 private:
  // Takes the bound flag's value, with the icon of that state.
  void followBound();

  bool on = true;
  const bool* bound = nullptr;
  SmartReference<TextureResource> onIcon;
  SmartReference<TextureResource> offIcon;
};

}  // namespace orvo
