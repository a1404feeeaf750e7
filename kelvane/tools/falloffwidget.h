// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// FalloffWidget: the backface culling controls of the paint tools' panels: "Backface Culling"
// (the angle in degrees past which faces turned away are culled, 0.01..180) and "Backface
// Falloff" (how softly the culling fades in, 0..1), each a slider with its number box, beside
// the square falloff graph (FalloffDisplay) as high as the two rows. Every tick, and on every edit before the owner hears of it,
// the graph takes the two slider values, so it follows a slider while it is dragged.
#pragma once

#include "core/function.h"
#include "gui/autowindow.h"
#include "gui/slider.h"
#include "paint/falloffdisplay.h"

namespace orvo {

class FalloffWidget : public AutoWindow {
 public:
  static constexpr uint32_t kTypeCode = controlCode("FOFW");

  FalloffWidget();
  ~FalloffWidget() override;
  uint32_t typeCode() const override { return kTypeCode; }

  // Rebuilds the controls over the two values (either may be null: its row is left out).
  void bindValues(float* p_falloff, float* p_cullingAngle);
  // Copies the sliders' current values into the graph.
  void animateSelf() override;

  FalloffDisplay* display() const { return m_display.get(); }

  // Called after every edit of either value.
  Function<void(Control*)> onChange;

  // The slider and number box pair of the paint panels: the slider captioned p_label, both
  // bound to *p_value with the tooltip of p_tooltipKey; a row break follows unless p_sameRow.
  // Returns the slider.
  static SmartReference<Slider> addSliderPair(AutoWindow& r_window, const char* p_label, const char* p_tooltipKey, float* p_value,
                            float p_minimum, float p_maximum, float p_exponent,
                            const Function<void(Control*)>& p_onChange, bool p_sameRow = false);
  // addSliderPair for a value whose whole range the slider shows: a number typed into the box is
  // held to that range (NaN to the minimum) before p_onChange hears of it. Pairs whose values may
  // go past their sliders keep addSliderPair.
  static SmartReference<Slider> addBoundedSliderPair(AutoWindow& r_window, const char* p_label,
                                                     const char* p_tooltipKey, float* p_value, float p_minimum,
                                                     float p_maximum, float p_exponent,
                                                     const Function<void(Control*)>& p_onChange,
                                                     bool p_sameRow = false);

 private:
  void copyToDisplay();

  SmartReference<AutoWindow> m_sliders;  // the two rows
  SmartReference<Slider> m_falloffSlider;
  SmartReference<Slider> m_cullingSlider;
  SmartReference<FalloffDisplay> m_display;
};

}  // namespace orvo
