// One channel row of an output-map card: a TintedControl with the slot's name at the left and
// the channel lists beside it, which take the rest of the row (the window's width less the
// plate's and 11) whenever the window is placed.
#pragma once

#include "gui/window.h"

namespace orvo {

class ChannelWindow : public Window {
 public:
  static constexpr uint32_t kTypeCode = controlCode("CHNW");

  ChannelWindow();
  ~ChannelWindow() override;

  uint32_t typeCode() const override { return kTypeCode; }
  void setQuad(const GUIQuad& p_quad) override;
};

}  // namespace orvo
