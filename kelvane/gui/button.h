// Button: the push button of panels, toolbars and dialogs: a label and an optional icon on a
// nine-slice skin, a click callback, an optional keyboard shortcut, and three looks (normal;
// minimal for icon-only buttons; flat, without a background).
#pragma once

#include "core/function.h"
#include "gui/control.h"
#include "gui/input.h"
#include "resource/textureresource.h"

namespace orvo {

class Button : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("BUTN");

  explicit Button(const char* p_label = nullptr);
  ~Button() override;

  uint32_t typeCode() const override { return kTypeCode; }
  // Sized to the label and icon, by the compact setting, plus the icon margins.
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void drawSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  // While the left button drags, pressed follows whether the pointer is on the button.
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  // The shortcut clicks the button, enabled or not.
  void handleShortcut(const Input& p_input) override;

  void setCompact(bool p_compact) { compact = p_compact; }
  void setFlat(bool p_flat) { flat = p_flat; }
  void setHighlighted(bool p_highlighted) { highlighted = p_highlighted; }
  bool isHighlighted() const { return highlighted; }
  bool isPressed() const { return pressed; }
  void setIcon(SmartReference<TextureResource> p_icon) { icon = std::move(p_icon); }
  void setIconMargins(float p_left, float p_right, float p_top, float p_bottom);
  void setShortcut(const KeyCombo& p_shortcut) { shortcut = p_shortcut; }

  // Called with the button as sender.
  Function<void(Button*)> clickCallback;
  KeyCombo shortcut;
  SmartReference<TextureResource> skinNormal[2];
  SmartReference<TextureResource> skinHover[2];
  SmartReference<TextureResource> skinPressed[2];
  SmartReference<TextureResource> icon;
  float iconMargins[4] = {0, 0, 0, 0};  // left, right, top, bottom
  bool pressed = false;
  bool compact = false;
  bool flat = false;
  bool highlighted = false;
  // False draws the icon with straight-alpha blending.
  bool iconPremultiplied = true;

 private:
  void click();
};

}  // namespace orvo
