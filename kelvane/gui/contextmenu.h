// ContextMenu: the menu a control answers a right click with: a Menu opened at a point given
// relative to an anchor control and kept inside the monitor's work area.
#pragma once

#include "gui/menu.h"

namespace orvo {

class ContextMenu : public Menu {
 public:
  static constexpr uint32_t kTypeCode = controlCode("CTXM");

  // The first context menu made installs the dispatcher's way of opening context menus.
  ContextMenu();
  ~ContextMenu() override = default;

  uint32_t typeCode() const override { return kTypeCode; }
  // Opens at (x, y) measured from the anchor's origin (its bottom-left corner), pushed back
  // inside the work area by the menu's scaled size.
  void popupAt(float p_x, float p_y, Control* p_anchor);
};

// The frame whose GUI root holds the control (open or pending), or null.
class UIFrame;
UIFrame* frameHoldingControl(const Control* p_control);

}  // namespace orvo
