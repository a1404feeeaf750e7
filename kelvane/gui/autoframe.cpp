#include "gui/autoframe.h"

#include <algorithm>
#include <cmath>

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
    // The parent's content width: its own width while it is this frame's parent, else (a window
    // measures its items with no children attached) the width the last layout gave this frame,
    // which stretches over the row.
    float parentWidth = parent ? parent->getQuad().width() : m_placedWidth;
    if (parentWidth <= 0.0f) parentWidth = std::max(offeredWidth, m_placedWidth);
    r_width = std::max(0.0f, parentWidth - marginLeft - marginRight);
    r_height = r_width * aspect + marginBottom + marginTop;
  }
}

void AutoFrame::setQuad(const GUIQuad& p_quad) {
  Control::setQuad(p_quad);
  const float width = quad.width(), height = quad.height();
  // A new width changes the height a width-following frame asks for: lay the panel out again.
  if (followWidth && std::fabs(width - m_placedWidth) > 0.5f) {
    m_placedWidth = width;
    requestLayout();
  }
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
