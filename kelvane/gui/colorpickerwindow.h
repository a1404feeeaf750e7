// ColorPickerWindow: the "Color Picker" window ("colorpicker"): a saturation/value square, hue,
// saturation and value strips, the current and previous swatches, twenty similar and twenty
// saved swatches, hexadecimal, R, G, B and H, S, V boxes, OK and Cancel, the screen-sampler
// toggle and the From and Map lists, all at fixed places in a 500 × 305 window (OK and Cancel
// keep to its right edge). The behaviour is PickerWindow's.
#pragma once

#include "gui/pickerwindow.h"

namespace orvo {

class ColorPickerWindow : public PickerWindow {
 public:
  ColorPickerWindow();

  void buildControls() override;
  // Also moves the Map list beside (or in place of) the From list.
  void applySampleSource(const ColorSampleSource& p_source) override;
};

}  // namespace orvo
