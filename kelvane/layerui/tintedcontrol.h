// A control filled with one colour (linear RGBA, transparent until set): the coloured label
// plate at the left of an output-map card's channel rows.
#pragma once

#include "gui/control.h"

namespace orvo {

class TintedControl : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("TINT");

  TintedControl();
  ~TintedControl() override;

  uint32_t typeCode() const override { return kTypeCode; }
  // Its quad in that colour, one quad of the GUI batch, flushed at once.
  void drawSelf() override;

  float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace orvo
