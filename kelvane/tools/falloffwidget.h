// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// FalloffWidget: the backface culling controls of the paint tools' panels: "Backface Culling"
// (the angle in degrees past which faces turned away are culled, 0.01..180) and "Backface
// Falloff" (how softly the culling fades in, 0..1), each a slider with its number box.
//
// Stand-in: the brush interface's falloff widget, which also draws the falloff graph; it
// replaces this one when it lands.
#pragma once

#include "core/function.h"
#include "gui/autowindow.h"

namespace orvo {

class FalloffWidget : public AutoWindow {
 public:
  static constexpr uint32_t kTypeCode = controlCode("FOFW");

  FalloffWidget();
  ~FalloffWidget() override;
  uint32_t typeCode() const override { return kTypeCode; }

  // Rebuilds the controls over the two values (either may be null: its row is left out).
  void bindValues(float* p_falloff, float* p_cullingAngle);

  // Called after every edit of either value.
  Function<void(Control*)> onChange;

  // The slider and number box pair of the paint panels: the slider captioned p_label, both
  // bound to *p_value with the tooltip of p_tooltipKey; a row break follows unless p_sameRow.
  static void addSliderPair(AutoWindow& r_window, const char* p_label, const char* p_tooltipKey, float* p_value,
                            float p_minimum, float p_maximum, float p_exponent,
                            const Function<void(Control*)>& p_onChange, bool p_sameRow = false);
};

}  // namespace orvo
