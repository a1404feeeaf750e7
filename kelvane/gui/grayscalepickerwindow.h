// GrayscalePickerWindow: the "Grayscale Picker" window ("grayscalepicker"): an eleven-band grey
// ramp, a value strip, the current and previous swatches, twenty saved swatches, hexadecimal, G
// and V boxes, OK and Cancel, the screen-sampler toggle and the From and Map lists, in a
// 226 × 253 window. Its colour is one grey value (hue and saturation stay 0).
#pragma once

#include "gui/pickerwindow.h"

namespace orvo {

class GrayscalePickerWindow : public PickerWindow {
 public:
  GrayscalePickerWindow();

  void buildControls() override;
  // The ramp's eleven bands, then the ramp cursor again on top of them.
  void drawOverlay() override;
  // The value is the colour's red component, decoded when the field's greys are linear.
  void setLinearColor(const float* p_rgba) override;
  void getLinearColor(float* r_rgba) override;
  void refreshControls() override;
};

}  // namespace orvo
