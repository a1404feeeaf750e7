#include "gui/contexttextbox.h"

#include "gui/framegui.h"

namespace orvo {

void ContextTextBox::animateSelf() {
  TextBox::animateSelf();
  if (parent && !hasFocus(true)) removeFromParent();
}

void ContextTextBox::openAt(float p_x, float p_y, Control* p_node) {
  if (!p_node) return;
  SmartReference<Control> keep(this);
  if (parent) removeFromParent();
  Control* root = p_node;
  while (root->parentControl()) root = root->parentControl();
  root->addChild(SmartReference<Control>(this));
  // The point is relative to the node's lower-left corner, taken into the root's space (the
  // root's own offset is not part of it).
  float x = p_x, y = p_y;
  Control::toRoot(p_node, x, y);
  x -= root->getQuad().left();
  y -= root->getQuad().bottom();
  resizeToFit();
  GUIQuad q = quad;
  q.moveTo(x, y);
  q.clampInto(root->getQuad(), 8.0f);
  setQuad(q);
  setKeyboardFocus(SmartReference<Control>(this));
}

}  // namespace orvo
