/*
 * Opens a menu at a point relative to a control, converts that point to screen coordinates and
 * keeps the menu inside the work area. The constructor installs a callback in the shared GUI
 * services, through which the dispatcher reaches popupAt. An anchor outside the open and pending
 * frames opens nothing.
 */
#include "gui/contextmenu.h"

#include <algorithm>

#include "gui/framegui.h"
#include "gui/guiroot.h"
#include "gui/uiframe.h"

namespace orvo {

UIFrame* frameHoldingControl(const Control* p_control) {
  const Control* root = p_control;
  while (root && root->parentControl()) root = root->parentControl();
  if (!root) return nullptr;
  for (UIFrame* f : UIFrame::getOpenFrames())
    if (f->getRoot() == root) return f;
  for (UIFrame* f : UIFrame::getPendingFrames())
    if (f->getRoot() == root) return f;
  return nullptr;
}

ContextMenu::ContextMenu() : Menu(false) {
  FrameGUIServices& services = frameGUIServices();
  if (services.popupContextMenu) return;
  services.popupContextMenu = [](ContextMenu* p_menu, float p_x, float p_y, Control* p_owner) {
    // The caller's menu is held until the frame's stack takes it.
    SmartReference<ContextMenu> keep(p_menu);
    p_menu->popupAt(p_x, p_y, p_owner);
  };
}

void ContextMenu::popupAt(float p_x, float p_y, Control* p_anchor) {
  if (!p_anchor) return;
  // Leaving the parent can drop the last other reference, so one is held until the menu is open
  // again.
  SmartReference<Control> keep(this);
  if (isOpen()) removeFromParent();
  UIFrame* F = frameHoldingControl(p_anchor);
  if (!F) return;
  float x = p_anchor->getQuad().left() + p_x, y = p_anchor->getQuad().bottom() + p_y;
  if (Control* parent = p_anchor->parentControl()) toRoot(parent, x, y);
  F->guiToScreen(x, y);
  float w = 0.0f, h = 0.0f;
  bool sx = false, sy = false;
  getLayoutSize(w, h, sx, sy);
  const float s = F->getDpiScale();
  int32_t right = 0, bottom = 0;
  F->getWorkAreaExtent(right, bottom);
  // With right = 1920, s = 1.5 and w = 200 the menu is 300 wide, so x = 1800 becomes 1620.
  if (s * w + x + 2.0f > static_cast<float>(right)) x = static_cast<float>(right) - s * w;
  if (s * h + y + 2.0f > static_cast<float>(bottom)) y = static_cast<float>(bottom) - s * h;
  // Taller than the work area: it starts at the top, so its first rows stay in reach.
  y = std::max(y, static_cast<float>(F->getWorkAreaTop()));
  openAt(x, y);
}

}  // namespace orvo
