// ToggleButton: a two-state button. A click flips the state, shows the icon of the new state
// and then runs the click callback; setOn changes the state without a callback.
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

 private:
  bool on = true;
  SmartReference<TextureResource> onIcon;
  SmartReference<TextureResource> offIcon;
};

}  // namespace orvo
