// The Output Maps drawer's content: after its flow layout every child AutoWindow (a card) takes
// the window's inner width and is laid out again, and the Windows inside each card (its header
// and channel rows) widen by as much as the card did.
#pragma once

#include "gui/autowindow.h"

namespace orvo {

class LayoutWindow : public AutoWindow {
 public:
  static constexpr uint32_t kTypeCode = controlCode("LAYW");

  LayoutWindow();
  ~LayoutWindow() override;

  uint32_t typeCode() const override { return kTypeCode; }
  void setQuad(const GUIQuad& p_quad) override;
};

}  // namespace orvo
