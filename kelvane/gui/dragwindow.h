// DragWindow: the window of the floating frame that follows the pointer during a drag. It shows
// the payload's preview (or the window background skin when there is none), takes part in no
// docking, and drives its frame's move: drags move the frame and offer the payload to the frame
// under the pointer, the release drops it there.
#pragma once

#include "gui/window.h"

namespace orvo {

class DragWindow : public Window {
 public:
  // The preview may be null.
  explicit DragWindow(SmartReference<Control> p_preview);
  ~DragWindow() override;

  // Stores the quad; its size becomes the window's minimum and preferred size.
  void setQuad(const GUIQuad& p_quad) override;
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;

 private:
  class UIFrame* rootFrame() const;
  // The background image shown in place of a missing preview (a child), else null.
  Control* m_background = nullptr;
};

}  // namespace orvo
