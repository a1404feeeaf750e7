/*
 * Implements the base of the GUI tree: ownership of children, coordinate conversion, hit testing,
 * and the walks that draw, animate and pass on input and events. A control owns its children
 * through references and is pointed back to by a plain parent pointer, so the two must change
 * together. Quads are placed in the parent's space, which is why conversions add or subtract
 * origins along the parent chain. The draw, animate, input and event walks hold a reference to the
 * control being visited, because a handler may take it out of the tree.
 */
#include "gui/control.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/actionnames.h"
#include "core/event.h"
#include "core/log.h"
#include "cpr/mat.h"
#include "gui/fontsheets.h"
#include "gui/guidraw.h"

namespace orvo {

namespace {

// Formats into a 512-byte buffer that grows fourfold until the text fits; false when the
// format cannot be applied.
bool formatText(std::string& r_out, const char* p_format, va_list p_args) {
  if (!p_format) return false;
  std::vector<char> buffer(512);
  for (;;) {
    va_list args;
    // vsnprintf uses up the argument list it is given, so each attempt needs a fresh copy.
    va_copy(args, p_args);
    const int length = std::vsnprintf(buffer.data(), buffer.size(), p_format, args);
    va_end(args);
    if (length < 0) return false;
    // The length leaves out the terminator, so a length equal to the buffer size means the text
    // was cut: 512 characters need the next size, 2048.
    if (static_cast<size_t>(length) < buffer.size()) {
      r_out.assign(buffer.data(), static_cast<size_t>(length));
      return true;
    }
    // Sizes go 2^9, 2^11 and so on; 2^27 still grows to 2^29, and a text that does not fit there
    // fails.
    if (buffer.size() > (1u << 28)) return false;
    buffer.resize(buffer.size() * 4);
  }
}

}  // namespace

Control::Control() : textStyle(defaultControlTextStyle(guiFontScale())) { textStyle.setBoxWidth(-1.0f); }

Control::~Control() {
  // Children held elsewhere outlive this control, so their parent pointers must not be left
  // dangling. One that already has another parent keeps it.
  for (SmartReference<Control>& child : children)
    if (child && child->parent == this) child->parent = nullptr;
  tooltip = nullptr;
  textStyle.font = nullptr;
  children.clear();
}

void Control::setQuad(const GUIQuad& p_quad) { quad = p_quad; }

void Control::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_width = quad.width();
  r_height = quad.height();
  r_stretchX = stretchX;
  r_stretchY = stretchY;
}

void Control::resizeToFit() {
  float width = 0, height = 0;
  bool sx = false, sy = false;
  getLayoutSize(width, height, sx, sy);
  GUIQuad q = quad;
  q.setPositions(quad.left(), quad.bottom(), quad.left() + width, quad.bottom() + height);
  setQuad(q);
}

void Control::requestLayout() {
  // The request climbs until an override handles it; at a control without a parent it ends with no
  // effect.
  if (parent) parent->requestLayout();
}

void Control::setText(const char* p_text) {
  if (p_text) text = p_text;
}

void Control::setUndoLabel(const char* p_label) {
  if (p_label) undoLabel = p_label;
}

void Control::setTooltip(const char* p_text, bool p_literal) {
  if (p_literal) {
    tooltip = makeReference<TooltipString>(p_text);
    // A literal text has no lookup key, so a key left from an earlier call is dropped.
    tooltipKey.clear();
  } else {
    tooltip = lookupTooltip(p_text);
    tooltipKey = p_text ? p_text : "";
  }
}

// Takes a reference and refuses null or a child already in the list. A former parent's list is not
// touched, so a caller moving a control detaches it first, as ContextTextBox::openAt does.
bool Control::addChild(SmartReference<Control>&& p_child) {
  SmartReference<Control> child = std::move(p_child);
  if (!child) return false;
  for (const SmartReference<Control>& existing : children)
    if (existing.get() == child.get()) return false;
  child->parent = this;
  children.push_back(std::move(child));
  return true;
}

bool Control::removeChild(SmartReference<Control>&& p_child) {
  SmartReference<Control> child = std::move(p_child);
  for (auto it = children.begin(); it != children.end(); ++it) {
    if (it->get() != child.get()) continue;
    child->parent = nullptr;
    children.erase(it);
    // Runs after the child is unlinked, so onLeaveTree sees it without a parent; the local
    // reference keeps it alive during the call.
    notifyLeaveTree(child.get());
    return true;
  }
  return false;
}

void Control::removeAllChildren() {
  std::vector<SmartReference<Control>> released;
  // Emptying the list first means that an onLeaveTree handler which adds or removes children here
  // cannot disturb the loops below.
  released.swap(children);
  for (SmartReference<Control>& child : released)
    if (child) child->parent = nullptr;
  for (SmartReference<Control>& child : released)
    if (child) notifyLeaveTree(child.get());
}

// Detaches the children without calling onLeaveTree, for a caller that will place some of them
// again. It passes the same list to notifyUnplaced afterwards, which notifies those that did not
// come back to this control.
std::vector<SmartReference<Control>> Control::takeChildren() {
  std::vector<SmartReference<Control>> taken;
  taken.swap(children);
  for (SmartReference<Control>& child : taken)
    if (child) child->parent = nullptr;
  return taken;
}

void Control::notifyUnplaced(const std::vector<SmartReference<Control>>& p_taken) {
  for (const SmartReference<Control>& child : p_taken)
    if (child && child->parent != this) notifyLeaveTree(child.get());
}

void Control::notifyLeaveTree(Control* p_control) {
  SmartReference<Control> keep(p_control);
  p_control->onLeaveTree();
  // Walks a copy, since onLeaveTree may change the real list.
  const std::vector<SmartReference<Control>> list = p_control->children;
  for (const SmartReference<Control>& child : list)
    if (child) notifyLeaveTree(child.get());
}

// The point is in the parent's space, like the quad, and all four edges count as inside.
bool Control::hitTest(float p_x, float p_y) {
  return hitTestable && quad.left() <= p_x && p_x <= quad.right() && quad.bottom() <= p_y && p_y <= quad.top();
}

void Control::setTextFormatted(const char* p_format, ...) {
  va_list args;
  va_start(args, p_format);
  std::string formatted;
  const bool ok = formatText(formatted, p_format, args);
  va_end(args);
  if (!ok) {
    logError("cannot format string");
    return;
  }
  setText(formatted.c_str());
}

void Control::setUndoLabelFormatted(const char* p_format, ...) {
  va_list args;
  va_start(args, p_format);
  std::string formatted;
  const bool ok = formatText(formatted, p_format, args);
  va_end(args);
  if (!ok) {
    logError("cannot format string");
    return;
  }
  setUndoLabel(formatted.c_str());
}

void Control::recordUndoLabel() {
  noteControlEdit();
  // The nearest non-empty label wins, starting with the control's own, so a panel's label serves
  // the unlabelled controls in it.
  for (const Control* c = this; c; c = c->parent) {
    if (c->undoLabel.empty()) continue;
    setDefaultActionNameIfNone(c->undoLabel);
    return;
  }
}

bool Control::removeFromParent() {
  if (!parent) return false;
  // The parent's reference may have been the last lasting one, so a caller that goes on using the
  // control holds its own, as ContextMenu::popupAt does.
  return parent->removeChild(SmartReference<Control>(this));
}

bool Control::hasFocus(bool p_deep) const {
  if (focused) return true;
  if (!p_deep) return false;
  for (const SmartReference<Control>& child : children)
    if (child && child->hasFocus(true)) return true;
  return false;
}

bool Control::isHovered(bool p_deep) const {
  if (hovered) return true;
  if (!p_deep) return false;
  for (const SmartReference<Control>& child : children)
    if (child && child->isHovered(true)) return true;
  return false;
}

// Adds the control's own origin and those of its ancestors, the root's included: (2, 3) in a
// control at (5, 5) under a root at (100, 20) becomes (107, 28).
void Control::toRoot(const Control* p_control, float& r_x, float& r_y) {
  for (const Control* c = p_control; c; c = c->parent) {
    r_x += c->quad.left();
    r_y += c->quad.bottom();
  }
}

void Control::toLocal(const Control* p_control, float& r_x, float& r_y) {
  // Root-most ancestor first, down to the control itself.
  std::vector<const Control*> chain;
  for (const Control* c = p_control; c; c = c->parent) chain.push_back(c);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    r_x -= (*it)->quad.left();
    r_y -= (*it)->quad.bottom();
  }
}

void Control::toParentLocal(float& r_x, float& r_y) const {
  // The result is in the space of this control's own quad, the one hitTest expects.
  if (parent) toLocal(parent, r_x, r_y);
}

void Control::drawTree(Control* p_control) {
  if (!p_control) return;
  SmartReference<Control> keep(p_control);
  p_control->drawSelf();
  if (!p_control->children.empty()) {
    GUIRect clip;
    const bool clipped = p_control->getClipRect(clip);
    if (clipped) GUIDraw::pushScissor(clip, true);
    // The parent's transform is kept here rather than on the matrix stack: the stack has 32
    // entries, fewer than a deep layout (nested viewport splits) has levels.
    alignas(16) float parentTransform[16];
    std::memcpy(parentTransform, cpr::Mat::getTop(), sizeof(parentTransform));
    // Children draw relative to this control's lower-left corner, while drawSelf above and
    // drawOverlay below run in the parent's space.
    cpr::Mat::translate2D(p_control->quad.left(), p_control->quad.bottom());
    // The size is read again on each turn because drawing a child may change the list.
    for (size_t i = 0; i < p_control->children.size(); ++i) {
      SmartReference<Control> child = p_control->children[i];
      if (child && !child->hidden) drawTree(child.get());
    }
    cpr::Mat::load(parentTransform);
    if (clipped) GUIDraw::popScissor();
  }
  // Comes after the children and outside their clip, so the overlay covers them and may extend
  // past the clip rectangle.
  p_control->drawOverlay();
}

SmartReference<Control> Control::findControlAt(Control* p_control, float p_x, float p_y, int p_mode) {
  if (!p_control) return nullptr;
  // Mode 2 searches for controls of layer 1 or higher before ordinary ones, so a popup wins over
  // whatever lies beneath it.
  if (p_mode == 2) {
    SmartReference<Control> popup = findControlAt(p_control, p_x, p_y, 1);
    return popup ? popup : findControlAt(p_control, p_x, p_y, 0);
  }
  // Only mode 0 skips a subtree whose parent is missed; mode 1 goes on, since a popup may reach
  // outside its parent's quad.
  if (p_mode == 0 && !p_control->hitTest(p_x, p_y)) return nullptr;
  const float lx = p_x - p_control->quad.left(), ly = p_y - p_control->quad.bottom();
  // Goes backwards because later children are drawn on top and must be hit first.
  for (size_t i = p_control->children.size(); i-- > 0;) {
    if (i >= p_control->children.size()) continue;
    SmartReference<Control> child = p_control->children[i];
    if (!child || child->hidden) continue;
    SmartReference<Control> found = findControlAt(child.get(), lx, ly, p_mode);
    if (found) return found;
  }
  if ((p_mode == 0 || p_control->hitTest(p_x, p_y)) && p_control->hitLayer >= p_mode)
    return SmartReference<Control>(p_control);
  return nullptr;
}

// Visits hidden controls too, unlike drawTree. animateSelf may detach the control, as
// ContextTextBox does on losing focus, hence the reference held here.
void Control::animateTree(Control* p_control) {
  if (!p_control) return;
  SmartReference<Control> keep(p_control);
  p_control->animateSelf();
  for (size_t i = 0; i < p_control->children.size(); ++i) {
    SmartReference<Control> child = p_control->children[i];
    animateTree(child.get());
  }
}

void Control::processKeyboardTree(Control* p_control, const Input& p_input) {
  // A control that does not want the keyboard shuts off its whole subtree, not just itself;
  // broadcastShortcut does the same with acceptsShortcuts.
  if (!p_control || !p_control->wantsKeyboard()) return;
  SmartReference<Control> keep(p_control);
  p_control->processKeyboard(p_input);
  for (size_t i = 0; i < p_control->children.size(); ++i) {
    SmartReference<Control> child = p_control->children[i];
    processKeyboardTree(child.get(), p_input);
  }
}

void Control::broadcastShortcut(Control* p_control, const Input& p_input) {
  if (!p_control) return;
  SmartReference<Control> keep(p_control);
  if (!p_control->acceptsShortcuts()) return;
  p_control->handleShortcut(p_input);
  for (size_t i = 0; i < p_control->children.size(); ++i) {
    SmartReference<Control> child = p_control->children[i];
    broadcastShortcut(child.get(), p_input);
  }
}

// Has no filter, so an event reaches hidden controls and those that refuse keys, parents before
// their children.
void Control::broadcastEvent(Control* p_control, Event* p_event) {
  if (!p_control) return;
  SmartReference<Control> keep(p_control);
  p_control->handleEvent(p_event);
  for (size_t i = 0; i < p_control->children.size(); ++i) {
    SmartReference<Control> child = p_control->children[i];
    broadcastEvent(child.get(), p_event);
  }
}

void ControlEventReceiver::handleEvent(Event& p_event) { Control::broadcastEvent(m_root.get(), &p_event); }

}  // namespace orvo
