// FocusedWindow: an auto-layout panel that opens in a pop-up frame of its own next to a control
// (pickers, option panels) and closes as soon as another frame comes in front of it, unless it
// was told to stay, in which case its deactivation callback runs instead.
// Main thread only.
#pragma once

#include "gui/autowindow.h"
#include "gui/ownedcallback.h"

namespace orvo {

class UIFrame;

class FocusedWindow : public AutoWindow {
 public:
  FocusedWindow();
  ~FocusedWindow() override;

  // The content size, not the current quad.
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  // Closes (or calls the deactivation callback) while another frame is in front of the pop-up.
  void animateSelf() override;

  // Lays the panel out and opens it in a new frame whose top-left corner is at the anchor's
  // bottom-left corner plus (p_dx, p_dy) GUI units (y up), with the padding as the frame's
  // border, kept inside the work area of the monitor that shows the anchor; a frame it had is
  // queued for deletion.
  void openAt(Control* p_anchor, float p_dx, float p_dy, float p_paddingX, float p_paddingY);
  // Queues the frame for deletion and forgets it.
  void close();
  // Moves an open pop-up to the anchor's corner plus the offset, inside the same work area.
  void placeAt(Control* p_anchor, float p_dx, float p_dy);
  void setCenterItems() { centerItems = true; }
  void keepOnDeactivate() { closeOnDeactivate = false; }
  void noFocusOnOpen() { takeFocus = false; }
  UIFrame* getFrame() const { return popupFrame; }

  // Called each animation tick while another frame is in front and the window stays open.
  OwnedCallback<void()> deactivateCallback;

 private:
  // The screen point of the anchor's bottom-left corner plus the offset; false without a frame.
  static bool anchorScreenPoint(Control* p_anchor, float p_dx, float p_dy, float& r_x, float& r_y);

  UIFrame* popupFrame = nullptr;
  bool closeOnDeactivate = true;
  bool takeFocus = true;
  bool centerItems = false;
};

}  // namespace orvo
