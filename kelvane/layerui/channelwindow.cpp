/*
 * Placing the window measures the first tinted plate among the children, then resizes every list
 * box to the width that remains.
 */
#include "layerui/channelwindow.h"

#include <algorithm>

#include "gui/listbox.h"
#include "layerui/tintedcontrol.h"

namespace orvo {

ChannelWindow::ChannelWindow() = default;

ChannelWindow::~ChannelWindow() = default;

void ChannelWindow::setQuad(const GUIQuad& p_quad) {
  Window::setQuad(p_quad);
  float plate = 0.0f;
  for (const SmartReference<Control>& child : children)
    if (child && child->typeCode() == TintedControl::kTypeCode) {
      plate = child->getQuad().width();
      break;
    }
  // A window 200 wide with a plate of 60 leaves 129; the floor of 1 keeps narrow windows from
  // producing a negative width.
  const float width = std::max(1.0f, quad.width() - plate - 11.0f);
  for (const SmartReference<Control>& child : children) {
    if (!child || child->typeCode() != ListBox::kTypeCode) continue;
    GUIQuad q = child->getQuad();
    q.setPositions(q.left(), q.bottom(), q.left() + width, q.top());
    child->setQuad(q);
  }
}

}  // namespace orvo
