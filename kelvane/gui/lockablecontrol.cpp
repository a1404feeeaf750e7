/*
 * Keeps one content control and a grey veil at the size of this control, and uses the order of its
 * children as the lock: a change of content or lock takes the veil off and, when locked, adds it
 * again after the content.
 */
#include "gui/lockablecontrol.h"

#include "gui/window.h"

namespace orvo {

LockableControl::LockableControl() : lockOverlay(new Window) {
  GUIQuad q = quad;
  q.setColour(0.5f, 0.5f, 0.5f, 0.3f);
  lockOverlay->setQuad(q);
}

LockableControl::~LockableControl() {
  content = nullptr;
  lockOverlay = nullptr;
}

// The child's quad is copied and only its positions change, so the veil keeps the colour given in
// the constructor.
void LockableControl::fit(Control* p_child) {
  if (!p_child) return;
  GUIQuad q = p_child->getQuad();
  q.setPositions(q.left(), q.bottom(), q.left() + quad.width(), q.bottom() + quad.height());
  p_child->setQuad(q);
}

void LockableControl::setQuad(const GUIQuad& p_quad) {
  Control::setQuad(p_quad);
  fit(lockOverlay.get());
  fit(content.get());
}

void LockableControl::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  if (content) {
    content->getLayoutSize(r_width, r_height, r_stretchX, r_stretchY);
  } else {
    Control::getLayoutSize(r_width, r_height, r_stretchX, r_stretchY);
  }
}

void LockableControl::requestLayout() {
  fit(content.get());
  fit(lockOverlay.get());
  Control::requestLayout();
}

void LockableControl::setTooltip(const char* p_text, bool p_literal) { lockOverlay->setTooltip(p_text, p_literal); }

void LockableControl::setContent(SmartReference<Control> p_content) {
  if (p_content.get() == content.get()) return;
  // The veil comes off before the content changes; otherwise new content in a locked control would
  // be added after it.
  removeChild(SmartReference<Control>(lockOverlay.get()));
  if (content) removeChild(SmartReference<Control>(content.get()));
  content = std::move(p_content);
  if (content) addChild(SmartReference<Control>(content.get()));
  if (locked) addChild(SmartReference<Control>(lockOverlay.get()));
}

void LockableControl::setLocked(bool p_locked) {
  locked = p_locked;
  // Removing first keeps a repeated setLocked(true) from adding the veil twice.
  removeChild(SmartReference<Control>(lockOverlay.get()));
  if (locked) addChild(SmartReference<Control>(lockOverlay.get()));
}

}  // namespace orvo
