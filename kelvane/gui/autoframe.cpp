#include "gui/autoframe.h"

#include <algorithm>

namespace orvo {

void AutoFrame::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  const float offeredWidth = r_width;
  if (minWidth >= 0.0f) r_width = std::max(r_width, minWidth);
  if (minWidth < maxWidth) r_width = std::min(r_width, maxWidth);
  if (minHeight >= 0.0f) r_height = std::max(r_height, minHeight);
  if (minHeight < maxHeight) r_height = std::min(r_height, maxHeight);
  r_stretchX = stretchX;
  r_stretchY = stretchY;
  if (followWidth) {
    // The parent's content width when placed, else the width the layout offers.
    const float parentWidth = parent ? parent->getQuad().width() : offeredWidth;
    r_width = std::max(0.0f, (parentWidth > 0.0f ? parentWidth : offeredWidth) - marginLeft - marginRight);
    r_height = r_width * aspect + marginBottom + marginTop;
  }
}

void AutoFrame::setQuad(const GUIQuad& p_quad) {
  Control::setQuad(p_quad);
  const float width = quad.width(), height = quad.height();
  for (const SmartReference<Control>& child : children) {
    if (!child || (!fillX && !fillY)) continue;
    GUIQuad q = child->getQuad();
    float left = q.left(), right = q.right(), bottom = q.bottom(), top = q.top();
    if (fillX) left = marginLeft, right = std::max(marginLeft, width - marginRight);
    if (fillY) bottom = marginBottom, top = std::max(marginBottom, height - marginTop);
    q.setPositions(left, bottom, right, top);
    child->setQuad(q);
  }
}

}  // namespace orvo
