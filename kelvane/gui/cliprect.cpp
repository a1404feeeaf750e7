/*
 * Turns a control's quad into an unsigned scissor rectangle, staying in signed integers until the
 * negative parts are cut.
 */
#include "gui/cliprect.h"

#include <algorithm>

namespace orvo {

GUIRect insetClipRect(const Control& p_control, float p_inset, float p_cutRight) {
  const GUIQuad& q = p_control.getQuad();
  float x = q.left() + p_inset, y = q.bottom() + p_inset;
  if (const Control* parent = p_control.parentControl()) Control::toRoot(parent, x, y);
  int32_t ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y);
  int32_t w = static_cast<int32_t>(q.width() - 2.0f * p_inset - p_cutRight);
  int32_t h = static_cast<int32_t>(q.height() - 2.0f * p_inset);
  if (ix < 0) ix = 0;
  if (iy < 0) {
    // With iy -5 and h 100 the result is y 0 and height 95, so the top edge stays put.
    h += iy;
    iy = 0;
  }
  GUIRect rect;
  rect.x = static_cast<uint32_t>(ix);
  rect.y = static_cast<uint32_t>(iy);
  rect.width = static_cast<uint32_t>(std::max(0, w));
  rect.height = static_cast<uint32_t>(std::max(0, h));
  return rect;
}

}  // namespace orvo
