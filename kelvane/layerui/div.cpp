/*
 * A one-unit separator that stretches sideways, takes no hits and draws itself across its parent.
 */
#include "layerui/div.h"

#include "gui/guidraw.h"

namespace orvo {

Div::Div() {
  quad.setRect(0, 0, 1, 1);
  setStretch(true, false);
  setHitTestable(false);
}

void Div::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_width = 1;
  r_height = 1;
  r_stretchX = true;
  r_stretchY = false;
}

void Div::drawSelf() {
  const float width = parent ? parent->getQuad().width() : quad.width();
  // The half-unit offset centres the line so that it covers exactly the bottom unit.
  const float y = quad.bottom() + 0.5f;
  GUIDraw::addLine(0, y, width, y, 1.0f, 0.02f, 0.02f, 0.02f, 1.0f);
  GUIDraw::flush();
}

}  // namespace orvo
