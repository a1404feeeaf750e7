// ContextTextBox: a transient text box that edits a value in place: opened at a point of a
// control, it lives in that control's root only while it or its children hold the keyboard
// focus, and removes itself at the first tick after losing it.
#pragma once

#include "gui/textbox.h"

namespace orvo {

class ContextTextBox : public TextBox {
 public:
  static constexpr uint32_t kTypeCode = controlCode("CTXT");

  explicit ContextTextBox(const char* p_text = nullptr) : TextBox(p_text) {}
  uint32_t typeCode() const override { return kTypeCode; }
  void animateSelf() override;
  // Places the box with its lower-left corner at (x, y) of p_node (kept 8 units inside the
  // root) in p_node's root and gives it the keyboard focus.
  void openAt(float p_x, float p_y, Control* p_node);
};

}  // namespace orvo
