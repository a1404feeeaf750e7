// AutoContainer: a frameless auto-layout container. An AutoWindow that draws nothing of its
// own (no background, no frame; its children draw as usual), with no horizontal margin and
// both stretch flags set, so that a parent's flow layout gives it all spare room. Panels that
// group controls inside another window use it as their base.
#pragma once

#include "gui/autowindow.h"

namespace orvo {

class AutoContainer : public AutoWindow {
 public:
  static constexpr uint32_t kTypeCode = 0x41434E54;  // ACNT

  AutoContainer();
  uint32_t typeCode() const override { return kTypeCode; }
  void drawSelf() override {}
};

}  // namespace orvo
