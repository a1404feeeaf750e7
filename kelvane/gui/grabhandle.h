// GrabHandle: the grip a window stack shows across its header for pinned windows. It reports
// presses, releases and drags, and a drag that leaves its area (grown by 5 units) while armed.
#pragma once

#include "gui/control.h"
#include "gui/ownedcallback.h"
#include "resource/textureresource.h"

namespace orvo {

class GrabHandle : public Control {
 public:
  GrabHandle();
  ~GrabHandle() override;
  // The current width by 12.
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void drawSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;

  OwnedCallback<void(MouseButton, float, float)> pressed;
  OwnedCallback<void()> released;
  OwnedCallback<void(float, float)> dragged;
  OwnedCallback<void()> draggedOut;
  SmartReference<TextureResource> skin;
  bool armed = false;
};

}  // namespace orvo
