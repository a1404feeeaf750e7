/*
 * Opens an auto-layout panel in its own borderless-caption frame beside an anchor control and
 * watches whether that frame stays in front. The pointer to the pop-up frame is the whole open
 * state: openAt sets it, close clears it, and animateSelf and placeAt do nothing without it.
 */
#include "gui/focusedwindow.h"

#include <cmath>

#include "gui/framegui.h"
#include "gui/guiroot.h"
#include "gui/popupdock.h"
#include "gui/uiframe.h"
#include "gui/windowdock.h"

namespace orvo {

FocusedWindow::FocusedWindow() : AutoWindow(nullptr) { clearDockingFlags(); }

FocusedWindow::~FocusedWindow() { deactivateCallback.reset(); }

void FocusedWindow::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_width = contentWidth;
  r_height = contentHeight;
  r_stretchX = stretchX;
  r_stretchY = stretchY;
}

// Runs on each animation tick, so the callback repeats for as long as another frame is in front.
// Closing clears popupFrame, so that happens once per opening.
void FocusedWindow::animateSelf() {
  if (!popupFrame || UIFrame::topFrame() == popupFrame) return;
  if (closeOnDeactivate) {
    close();
  } else if (deactivateCallback) {
    deactivateCallback();
  }
}

bool FocusedWindow::anchorScreenPoint(Control* p_anchor, float p_dx, float p_dy, float& r_x, float& r_y) {
  UIFrame* frame = frameOfControl(p_anchor);
  if (!frame) return false;
  r_x = p_anchor->getQuad().left();
  r_y = p_anchor->getQuad().bottom();
  // The anchor's quad is in its parent's space, so the parent's transform leads to root space,
  // from which the frame converts to the screen.
  if (Control* parent = p_anchor->parentControl()) Control::toRoot(parent, r_x, r_y);
  r_x += p_dx;
  r_y += p_dy;
  frame->guiToScreen(r_x, r_y);
  return true;
}

void FocusedWindow::openAt(Control* p_anchor, float p_dx, float p_dy, float p_paddingX, float p_paddingY) {
  // Layout comes first because the frame's size is taken from the content size.
  layout();
  float x = 0.0f, y = 0.0f;
  // Checked before close, so a missing anchor, or one without a frame, leaves an open pop-up as it
  // was.
  if (!p_anchor || !anchorScreenPoint(p_anchor, p_dx, p_dy, x, y)) return;
  close();
  float w = 0.0f, h = 0.0f;
  bool sx = false, sy = false;
  getLayoutSize(w, h, sx, sy);
  // Rounded up so that the integer frame size cuts off no content: a width of 120.3 becomes 121,
  // and with a padding of 4 the frame is 129 wide.
  w = std::ceil(w);
  h = std::ceil(h);

  FrameDesc desc;
  desc.x = static_cast<int32_t>(x);
  desc.y = static_cast<int32_t>(y);
  desc.width = static_cast<int32_t>(w + 2.0f * p_paddingX);
  desc.height = static_cast<int32_t>(h + 2.0f * p_paddingY);
  desc.hasCaption = 0;
  // The border is unsigned, so a negative padding counts as 0 here.
  desc.borderX = static_cast<uint32_t>(p_paddingX > 0.0f ? p_paddingX : 0.0f);
  desc.borderY = static_cast<uint32_t>(p_paddingY > 0.0f ? p_paddingY : 0.0f);
  desc.renders = 1;
  desc.platformFlag = 1;
  desc.nativeOnly = 0;
  UIFrame* frame = UIFrame::create(desc);
  if (!frame) return;
  popupFrame = frame;
  // Created at the point, then kept inside the work area: a frame that fits stays where it is.
  moveFrameTo(frame, x, y, p_anchor);

  // Keeps the panel alive while it is put into the new dock.
  SmartReference<Control> self(this);
  if (centerItems) setCenterItemsVertically();
  SmartReference<WindowDock> dock = buildPopupDock(this, w, h);
  if (GUIRoot* root = frame->getRoot()) root->setDock(dock);
  if (takeFocus) setKeyboardFocus(SmartReference<Control>(this), nullptr);
}

void FocusedWindow::close() {
  // The frame is queued for destruction, not deleted on the spot, so close may be called from the
  // panel's own tick.
  if (popupFrame) UIFrame::scheduleDestroy(popupFrame);
  popupFrame = nullptr;
}

void FocusedWindow::placeAt(Control* p_anchor, float p_dx, float p_dy) {
  float x = 0.0f, y = 0.0f;
  if (popupFrame && p_anchor && anchorScreenPoint(p_anchor, p_dx, p_dy, x, y)) moveFrameTo(popupFrame, x, y, p_anchor);
}

}  // namespace orvo
