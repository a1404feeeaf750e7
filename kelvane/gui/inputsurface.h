// InputSurface: a free-form pointer area (paint canvases, the viewport, sample surfaces). It
// draws nothing: each pointer event is recorded into one snapshot kept on the surface (button,
// position, movement, wheel step, the pen samples of this and the previous input frame, held
// modifiers) and then one of seven callbacks is told, which reads what it needs from the
// surface. Positions are root-space GUI units as the dispatcher delivers them.
#pragma once

#include "core/function.h"
#include "gui/control.h"
#include "gui/input.h"

namespace orvo {

class InputSurface : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("ISRF");

  InputSurface();
  ~InputSurface() override;

  uint32_t typeCode() const override { return kTypeCode; }
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  void onMouseMove(float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  // Handled only when a wheel callback is set; otherwise the wheel goes on to the parents.
  bool onMouseWheel(float p_delta, const Input& p_input) override;
  // The held modifiers: 1 Shift, 2 Ctrl, 4 Alt, 8 the Windows key.
  void processKeyboard(const Input& p_input) override;
  // Enter and leave are told once per change of the hovered flag.
  void setHovered(bool p_hovered) override;

  Function<void()> onDown;
  Function<void()> onUp;
  Function<void()> onDrag;
  Function<void()> onMove;
  Function<void()> onWheel;
  Function<void()> onHoverEnter;
  Function<void()> onHoverLeave;

  MouseButton button = LEFT;
  PenSample previousPen;
  PenSample currentPen;
  float x = 0.0f;
  float y = 0.0f;
  float dx = 0.0f;
  float dy = 0.0f;
  float wheel = 0.0f;
  uint16_t modifiers = 0;

 private:
  void tell(const Function<void()>& p_callback);
  void recordPress(MouseButton p_button, float p_x, float p_y, const Input& p_input);
  void recordMotion(float p_x, float p_y, float p_dx, float p_dy, const Input& p_input);
};

}  // namespace orvo
