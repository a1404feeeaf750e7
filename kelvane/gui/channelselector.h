// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The "Active Maps" control: a grid of buttons, four to a row, one per channel the owner allows,
// in display order, each showing the channel's name and whether it is on. A click toggles one
// channel, an Alt-click isolates it, and a drag switches every button it touches the way the
// first one went. The owner's mask and callback hear of a change when the button is released;
// every change names the pending undo step.
#pragma once

#include <cstdint>

#include "core/function.h"
#include "gui/window.h"

namespace orvo {

class AutoWindow;
class Drawer;

class ChannelSelector : public Window {
 public:
  ChannelSelector();
  ~ChannelSelector() override;

  Function<void()> onChange;
  uint32_t allowedMask = 0xffffff;
  uint32_t currentMask = 0xffffff;
  uint32_t* target = nullptr;  // the owner's mask; receives currentMask AND allowedMask
  int hovered = -1;
  int pressed = -1;
  bool dragEnables = false;
  bool dragDisables = false;
  bool dragged = false;

  uint32_t getMask() const { return currentMask & allowedMask; }
  // Stores a different mask and passes it to the target; no callback runs.
  void setMask(uint32_t p_mask);
  void setAllowed(uint32_t p_mask) { allowedMask = p_mask; }

  // A channel's button in the selector's local space (origin bottom-left, y up); an empty quad
  // for a channel that is not allowed.
  GUIQuad cellRect(int p_channel) const;
  // The allowed channel whose button holds the local point (edges included), or -1.
  int channelAt(float p_x, float p_y) const;
  // The label a button shows: the full name, or the short one when the full name is wider than
  // the button less 4.
  const char* labelFor(int p_channel);

  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void drawSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  void onMouseMove(float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  // Leaving the selector leaves no button under the cursor.
  void setHovered(bool p_hovered) override;

 private:
  void switchChannel(int p_channel, bool p_on);
  void endPress();
};

// A drawer "Active Maps" holding a selector over *p_mask with the allowed channels; added to
// the parent with a row end after it.
Drawer* createActiveMapsDrawer(uint32_t* p_mask, AutoWindow* p_parent, uint32_t p_allowed,
                               const Function<void()>& p_callback);

}  // namespace orvo
