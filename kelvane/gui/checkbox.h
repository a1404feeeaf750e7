// CheckBox: the labelled check box of property panels: a box image followed by the label,
// bound to a bool through the tracker's converter, with a click callback, an optional keyboard
// shortcut, tints for the two states and an optional context menu. The checked state is never
// kept here: every decision reads the bound value, so the box always shows it.
#pragma once

#include "core/function.h"
#include "gui/input.h"
#include "gui/ownedcallback.h"
#include "gui/valuetracker.h"
#include "resource/textureresource.h"

namespace orvo {

class CheckBox : public ValueTracker {
 public:
  static constexpr uint32_t kTypeCode = controlCode("CHBX");

  explicit CheckBox(const char* p_label = nullptr);
  ~CheckBox() override;

  uint32_t typeCode() const override { return kTypeCode; }
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void drawSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  // A left release inside the rectangle of an enabled box toggles it.
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  // The shortcut toggles an enabled box.
  void handleShortcut(const Input& p_input) override;
  ContextMenu* getContextMenu(float p_x, float p_y, const Input& p_input) override;

  bool isChecked() { return converter().getBool(); }
  // Writes the value: no undo label, no callback.
  void setChecked(bool p_checked) { converter().setBool(p_checked); }
  void setUncheckedColor(float p_r, float p_g, float p_b, float p_a);
  void setCheckedColor(float p_r, float p_g, float p_b, float p_a);
  void setShortcut(const KeyCombo& p_shortcut) { shortcut = p_shortcut; }
  bool isPressed() const { return pressed; }

  // Called with the box after every toggle by the user.
  Function<void(Control*)> clickCallback;
  KeyCombo shortcut;
  // Idle unchecked and checked, hovered unchecked and checked, pressed unchecked and checked.
  SmartReference<TextureResource> skins[6];
  float uncheckedColor[4] = {1, 1, 1, 1};
  float checkedColor[4] = {1, 1, 1, 1};
  bool pressed = false;
  OwnedCallback<ContextMenu*(float, float, const Input&)> contextMenuProvider;
  // Asked before the provider above: a menu built anew at every right click, or null.
  OwnedCallback<ContextMenu*()> contextMenuBuilder;

 private:
  void toggle();
};

}  // namespace orvo
