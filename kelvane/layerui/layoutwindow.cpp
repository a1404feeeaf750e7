/*
 * Lets the base class flow the cards first, then stretches each card to the inner width and hands
 * the card's own growth on to the windows inside it.
 */
#include "layerui/layoutwindow.h"

#include <algorithm>

namespace orvo {

LayoutWindow::LayoutWindow() = default;

LayoutWindow::~LayoutWindow() = default;

void LayoutWindow::setQuad(const GUIQuad& p_quad) {
  AutoWindow::setQuad(p_quad);
  const float inner = std::max(1.0f, quad.width() - 2.0f * marginX);
  for (const SmartReference<Control>& child : children) {
    if (!child || !dynamic_cast<AutoWindow*>(child.get())) continue;
    // Measured before the card is resized: a card going from 200 to 240 wide gives 40, which its
    // inner windows then gain.
    const float grow = inner - child->getQuad().width();
    GUIQuad q = child->getQuad();
    q.setPositions(q.left(), q.bottom(), q.left() + inner, q.top());
    child->setQuad(q);
    if (grow == 0.0f) continue;
    for (const SmartReference<Control>& inside : child->getChildren()) {
      if (!inside || !dynamic_cast<Window*>(inside.get())) continue;
      GUIQuad r = inside->getQuad();
      r.setPositions(r.left(), r.bottom(), std::max(r.left() + 1.0f, r.right() + grow), r.top());
      inside->setQuad(r);
    }
  }
}

}  // namespace orvo
