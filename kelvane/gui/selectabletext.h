// SelectableText: a read-only text whose characters can be selected with the mouse and copied
// with Ctrl+C. A double press (within 0.33 s) or Ctrl+A selects everything; Escape clears the
// selection and drops the focus; losing the focus clears it. Selection offsets are bytes of
// the UTF-8 text and always lie on character starts, so a copy never ends inside a character.
#pragma once

#include <cstdint>

#include "gui/text.h"
#include "resource/textureresource.h"

namespace orvo {

class SelectableText : public Text {
 public:
  static constexpr uint32_t kTypeCode = controlCode("SLTX");
  static constexpr float kDoubleClickTime = 0.33f;

  explicit SelectableText(const char* p_text = nullptr);
  ~SelectableText() override;
  uint32_t typeCode() const override { return kTypeCode; }
  void animateSelf() override;
  void drawSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  bool onKeyDown(const Input& p_input) override;
  void setFocused(bool p_focused) override;

  // The byte offset of the character at a root-space point.
  uint32_t indexAt(float p_x, float p_y);
  // The offset moved back onto the start of the character holding it, within the text.
  static uint32_t characterStart(const std::string& p_text, uint32_t p_offset);

  uint32_t selStart = 0;
  uint32_t selEnd = 0;
  SmartReference<TextureResource> selectionImage;
  float clickTimer = 0.0f;
  double clickStart = -1.0e9;  // when the press that opened the window happened (Input::pressTime)
};

}  // namespace orvo
