// Spinner: a float bound through the tracker's converter, shown as an optional label and a small
// up/down arrow image. A click on the upper or lower half steps the value by a fixed step;
// dragging vertically changes it continuously while the cursor is hidden and held in place.
#pragma once

#include "core/function.h"
#include "gui/input.h"
#include "gui/valuetracker.h"
#include "resource/textureresource.h"

namespace orvo {

class Spinner : public ValueTracker {
 public:
  static constexpr uint32_t kTypeCode = controlCode("SPIN");

  explicit Spinner(const char* p_label = nullptr);
  // A spinner destroyed in the middle of a drag gives the cursor back.
  ~Spinner() override;

  uint32_t typeCode() const override { return kTypeCode; }
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void drawSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  // Leaving the tree in the middle of a drag ends it: the cursor is unlocked and shown.
  void onLeaveTree() override;

  void setStep(float p_step) { step = p_step; }
  void setDragScale(float p_scale, bool p_roundDrag) {
    dragScale = p_scale;
    roundDrag = p_roundDrag;
  }
  void setDragExponent(float p_exponent) { dragExponent = p_exponent; }
  float getValue() { return converter().getFloat(); }
  // Every change the spinner makes: -0 becomes +0, a negative number for an unsigned field 0,
  // the undo step is named, the value written, then changeCallback runs.
  void setValue(float p_value);
  bool isDragLocking() const { return m_lockedCursor; }

  Function<void(Control*)> changeCallback;
  Function<void(Control*)> pressCallback;
  // Idle, upper half pressed, lower half pressed.
  SmartReference<TextureResource> skins[3];
  float step = 0.1f;
  float dragScale = 0.1f;
  float dragExponent = 1.0f;
  float valueAtPress = 0.0f;
  float dragY = 0.0f;
  bool upPressed = false;
  bool downPressed = false;
  bool roundDrag = true;
  bool awaitingDrag = false;

 private:
  void endCursorLock();

  // This spinner locked and hid the cursor for its drag.
  bool m_lockedCursor = false;
};

}  // namespace orvo
