// GradientSliderHandle: one knob of a gradient slider's handle strip: a stop handle (with a
// small square in the stop's colour) or a weight handle (a dot raised above the strip). Presses
// on the knob report a single press, a right press, or a double click (a second press within
// 0.33 s).
#pragma once

#include "core/function.h"
#include "gui/gradientdata.h"
#include "gui/slider.h"

namespace orvo {

class GradientSliderHandle : public Slider {
 public:
  static constexpr uint32_t kTypeCode = controlCode("GSLH");
  static constexpr double kDoubleClickTime = 0.33;

  explicit GradientSliderHandle(const char* p_name);

  uint32_t typeCode() const override { return kTypeCode; }
  // Only the knob (nothing while not visible), and for a stop handle its colour square.
  void drawHorizontal() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseMove(float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;

  // The knob rectangle raised by knobOffsetY (local space).
  GUIQuad raisedKnobRect();
  void setVisible(bool p_visible) { visible = p_visible; }
  bool isVisible() const { return visible; }

  Function<void(Control*)> onPress;
  Function<void(Control*)> onRightPress;
  Function<void(Control*)> onDoubleClick;
  double lastPressTime = 0.0;
  float knobOffsetY = 0.0f;
  GradientHandle* stop = nullptr;  // null for a weight handle
  bool visible = true;
  bool showStopColor = true;
  bool grayStops = false;
};

}  // namespace orvo
