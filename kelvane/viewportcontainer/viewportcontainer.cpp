// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewportcontainer/viewportcontainer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "gui/button.h"
#include "gui/guidraw.h"
#include "gui/windowregistry.h"
#include "viewport/viewportlink.h"
#include "viewportcontainer/eventviewportset.h"

namespace orvo {

namespace {

// Arranges a tree of viewports inside one window and lets the user drag the separators between
// them. The tree holds the geometry; separators are derived from it and rebuilt after a resize, a
// load or a drag step, so code finds them by position instead of keeping pointers. A drag runs
// from press through moves to release, shifts a whole group of aligned separators and may end in a
// snap. A maximised viewport leaves its node and becomes the container's own child, a case that
// resizing, replacing and clearing treat apart. Window names and the active viewport live in
// shared registries, which are updated by hand as viewports come and go.
float s_verticalThickness = -1.0f;
float s_horizontalThickness = -1.0f;

// Both thicknesses come from the separator image's size (4 x 4 when it cannot be read).
void loadThicknesses() {
  // A negative value means not loaded yet. Both sizes are set together, so testing one is enough,
  // and since the default is stored first, a missing image is not looked for again on each call.
  if (s_verticalThickness >= 0.0f) return;
  s_verticalThickness = s_horizontalThickness = 4.0f;
  if (SmartReference<TextureResource> image = loadControlImageClamped("viewportseparator.tga")) {
    if (image->desc().width > 0) s_verticalThickness = static_cast<float>(image->desc().width);
    if (image->desc().height > 0) s_horizontalThickness = static_cast<float>(image->desc().height);
  }
}

// Walks down to the nodes that hold a viewport. A name is withdrawn only while the registry still
// maps it to that viewport, so another window that has taken the name keeps its entry.
void unregisterTree(ViewportNode* p_node) {
  if (!p_node) return;
  if (Viewport* viewport = p_node->viewport()) {
    const std::string& name = viewport->getName();
    if (!name.empty() && WindowRegistry::findWindow(name.c_str()) == viewport) WindowRegistry::unregisterWindow(name);
    if (viewportLink().activeViewport == viewport) viewportLink().activeViewport = nullptr;
    return;
  }
  unregisterTree(p_node->first());
  unregisterTree(p_node->second());
}

// Compares addresses and never dereferences p_node, so a pointer to a node that may be gone can be
// tested here before use.
bool holdsNode(ViewportNode* p_tree, ViewportNode* p_node) {
  if (!p_tree) return false;
  if (p_tree == p_node) return true;
  return holdsNode(p_tree->first(), p_node) || holdsNode(p_tree->second(), p_node);
}

// Applied to a viewport that is put up maximised: with empty callbacks it cannot be split or
// removed while it stands outside the tree.
void clearSplitCallbacks(Viewport& r_viewport) {
  r_viewport.splitVertical = Function<void()>();
  r_viewport.splitHorizontal = Function<void()>();
  r_viewport.removeViewport = Function<void()>();
}

}  // namespace


float ViewportContainer::verticalThickness() {
  loadThicknesses();
  return s_verticalThickness;
}

float ViewportContainer::horizontalThickness() {
  loadThicknesses();
  return s_horizontalThickness;
}

ViewportContainer::ViewportContainer() : Window("Viewport") {
  setMinWidth(50.0f);
  setMinHeight(50.0f);
  setPreferredWidth(200.0f);
  setPreferredHeight(100.0f);
  movable = false;
  loadThicknesses();
}

// The registry and the viewport link are shared beyond this object, so its entries there are
// withdrawn before the members are destroyed.
ViewportContainer::~ViewportContainer() { clearLayout(); }

void ViewportContainer::setQuad(const GUIQuad& p_quad) {
  Window::setQuad(p_quad);
  // Children are placed relative to the container, so the rectangle starts at 0, 0 wherever the
  // container itself stands.
  const GUIQuad local = GUIQuad::rect(0.0f, 0.0f, p_quad.width(), p_quad.height());
  if (m_root) {
    m_root->setQuad(local);
    rebuildSeparators();
  }
  // A maximised viewport fills the container, not its node's area. Removing and adding it again
  // keeps it last among the children, after the separators rebuilt above.
  if (m_maximizedViewport) {
    SmartReference<Viewport> viewport = m_maximizedViewport;
    removeChild(SmartReference<Control>(viewport.get()));
    viewport->setQuad(local);
    addChild(SmartReference<Control>(viewport.get()));
  }
}

// The tree decides the minimum, not the value set in the constructor; without a tree it is 0.
float ViewportContainer::getMinWidth() { return m_root ? m_root->minWidth() : 0.0f; }

float ViewportContainer::getMinHeight() { return m_root ? m_root->minHeight() : 0.0f; }

void ViewportContainer::onHide() {
  const std::string& name = getName();
  if (!name.empty() && WindowRegistry::findWindow(name.c_str()) == this) WindowRegistry::unregisterWindow(name);
}

uint32_t ViewportContainer::countViewports() const { return m_root ? m_root->countViewports() : 0; }

// While a viewport is maximised, a call restores it whatever node is passed. Otherwise p_node's
// viewport is maximised, provided the node is in the tree. A tree of a single leaf is left alone,
// as its viewport already has all the space.
void ViewportContainer::toggleMaximize(ViewportNode* p_node) {
  if (!m_root || m_root->isLeaf()) return;
  if (m_maximizedViewport) {
    // The locals keep viewport and node alive while they are detached, and the members are emptied
    // first, so that the container already counts as not maximised when the viewport goes back
    // into its node.
    SmartReference<Viewport> viewport = std::move(m_maximizedViewport);
    SmartReference<ViewportNode> node = std::move(m_maximizedNode);
    m_maximizedViewport = SmartReference<Viewport>();
    m_maximizedNode = SmartReference<ViewportNode>();
    removeChild(SmartReference<Control>(viewport.get()));
    viewport->setQuad(GUIQuad::rect(0.0f, 0.0f, node->getQuad().width(), node->getQuad().height()));
    node->setViewport(viewport);
    m_root->setHidden(false);
    return;
  }
  if (!p_node || !p_node->viewport() || !holdsNode(m_root.get(), p_node)) return;
  // This reference keeps the viewport alive between leaving its node and joining the container.
  SmartReference<Viewport> viewport(p_node->viewport());
  viewport->removeFromParent();
  viewport->setQuad(GUIQuad::rect(0.0f, 0.0f, quad.width(), quad.height()));
  addChild(SmartReference<Control>(viewport.get()));
  viewportLink().activeViewport = viewport.get();
  m_maximizedViewport = viewport;
  m_maximizedNode = SmartReference<ViewportNode>(p_node);
  clearSplitCallbacks(*viewport);
  // The tree is hidden, not taken apart, so restoring needs only the node remembered above.
  m_root->setHidden(true);
}

void ViewportContainer::handleEvent(Event* p_event) {
  auto* set = dynamic_cast<EventViewportSet*>(p_event);
  // The event carries a plain node pointer, so it is looked up in the tree before anything is read
  // through it. Other events, and nodes no longer in the tree, are ignored.
  if (!set || !set->node || !set->viewport || !holdsNode(m_root.get(), set->node)) return;
  ViewportNode* node = set->node;
  SmartReference<Viewport> replacement = set->viewport;
  // A maximised viewport has been taken out of its node, so it comes from the member instead.
  SmartReference<Viewport> old = m_maximizedViewport && m_maximizedNode.get() == node
                                     ? m_maximizedViewport
                                     : SmartReference<Viewport>(node->viewport());
  if (!old) return;
  const std::string name = old->getName();
  // The old entry goes before the replacement registers under the same name, and a lookup by that
  // name then finds the new viewport.
  if (!name.empty() && WindowRegistry::findWindow(name.c_str()) == old.get()) WindowRegistry::unregisterWindow(name);
  replacement->setName(name);
  if (!name.empty()) WindowRegistry::registerWindow(name, SmartReference<Window>(replacement.get()));
  if (viewportLink().activeViewport == old.get()) viewportLink().activeViewport = replacement.get();
  if (!m_maximizedViewport) {
    node->takeViewport();
    node->setViewport(replacement);
    // The new viewport's maximise button follows the layout, as its predecessor's did.
    refreshMaximizeButtons();
    return;
  }
  removeChild(SmartReference<Control>(m_maximizedViewport.get()));
  m_maximizedNode->takeViewport();
  m_maximizedNode->setViewport(replacement);
  replacement->removeFromParent();
  replacement->setQuad(GUIQuad::rect(0.0f, 0.0f, quad.width(), quad.height()));
  addChild(SmartReference<Control>(replacement.get()));
  m_maximizedViewport = replacement;
  clearSplitCallbacks(*replacement);
  refreshMaximizeButtons();
}

void ViewportContainer::saveLayout(ViewportContainerState& r_layout) {
  // The root state is created even when there is no tree, so a saved layout has a non-null root,
  // which loadLayout requires.
  r_layout.root = std::make_unique<ViewportNodeState>();
  if (m_root) m_root->saveState(*r_layout.root);
}

// A null root is refused before anything changes, and the current layout stays. Past that point
// the old layout is gone: a state that yields no viewport leaves the container empty and returns
// false.
bool ViewportContainer::loadLayout(const ViewportContainerState& p_layout) {
  if (!p_layout.root) return false;
  clearLayout();
  m_root = new ViewportNode();
  addChild(SmartReference<Control>(m_root.get()));
  m_root->loadState(p_layout.root.get());
  if (m_root->countViewports() == 0) {
    clearLayout();
    return false;
  }
  // A container without a size yet skips this; setQuad lays the tree out once it gets one.
  if (quad.width() > 0.0f && quad.height() > 0.0f) {
    m_root->setQuad(GUIQuad::rect(0.0f, 0.0f, quad.width(), quad.height()));
  }
  rebuildSeparators();
  return true;
}

// Empties the container and ends any drag. The members are reset last, because the steps before
// them still need the tree, the separators and the maximised viewport.
void ViewportContainer::clearLayout() {
  if (m_maximizedViewport) removeChild(SmartReference<Control>(m_maximizedViewport.get()));
  unregisterTree(m_root.get());
  // The maximised viewport stands outside its node, so its name is withdrawn separately from the
  // walk over the tree.
  if (m_maximizedViewport) {
    const std::string& name = m_maximizedViewport->getName();
    if (!name.empty() && WindowRegistry::findWindow(name.c_str()) == m_maximizedViewport.get())
      WindowRegistry::unregisterWindow(name);
  }
  if (m_root) removeChild(SmartReference<Control>(m_root.get()));
  for (const SmartReference<ViewportSeparator>& separator : m_separators) removeChild(SmartReference<Control>(separator.get()));
  m_separators.clear();
  m_root = SmartReference<ViewportNode>();
  m_maximizedNode = SmartReference<ViewportNode>();
  m_maximizedViewport = SmartReference<Viewport>();
  m_dragged = SmartReference<ViewportSeparator>();
  m_dragGroup.clear();
  m_dragSlack = 0.0f;
  // The flag is shared, so it would stay set if the layout were cleared in the middle of a drag.
  viewportLink().separatorDragActive = false;
}

// A null viewport just empties the container. Otherwise the single root leaf takes over the
// rectangle that the viewport already has.
void ViewportContainer::setSingleViewport(SmartReference<Viewport> p_viewport) {
  clearLayout();
  if (!p_viewport) return;
  const GUIQuad q = p_viewport->getQuad();
  m_root = new ViewportNode();
  m_root->setQuad(GUIQuad::rect(q.left(), q.bottom(), q.right(), q.top()));
  addChild(SmartReference<Control>(m_root.get()));
  m_root->setViewport(p_viewport);
  refreshMaximizeButtons();
}

// ---- Separators ----

void ViewportContainer::containerToRoot(float& r_x, float& r_y) const { Control::toRoot(this, r_x, r_y); }

void ViewportContainer::rootToContainer(float& r_x, float& r_y) const { Control::toLocal(this, r_x, r_y); }

void ViewportContainer::addSeparator(const GUIQuad& p_rect, bool p_vertical) {
  SmartReference<ViewportSeparator> separator;
  // The dragged separator's twin is the dragged object itself, so the held button stays on it.
  if (m_dragged && m_dragged->isVertical() == p_vertical && sameCoordinate(m_dragged->x0(), p_rect.left()) &&
      sameCoordinate(m_dragged->y0(), p_rect.bottom()) && sameCoordinate(m_dragged->x1(), p_rect.right()) &&
      sameCoordinate(m_dragged->y1(), p_rect.top())) {
    separator = m_dragged;
    // The highlight is cleared on reuse because moveSeparator decides it afresh after each step.
    separator->snapHighlight = false;
  } else {
    separator = new ViewportSeparator(p_vertical);
    separator->setQuad(p_rect);
  }
  ViewportSeparator* raw = separator.get();
  // The callbacks capture a plain pointer: a counted reference stored inside the separator itself
  // would keep it alive for good.
  separator->onPress = [this, raw] { beginSeparatorDrag(raw); };
  separator->onRelease = [this] { endSeparatorDrag(); };
  separator->onDrag = [this, raw](float p_delta) { dragSeparator(raw, p_delta); };
  m_separators.push_back(separator);
  addChild(SmartReference<Control>(separator.get()));
}

// Throws all separators away and derives one for each split node from the quads of its two
// children. m_dragged holds its own reference, so a dragged separator survives the clearing and
// can be taken up again by addSeparator.
void ViewportContainer::rebuildSeparators() {
  for (const SmartReference<ViewportSeparator>& separator : m_separators)
    removeChild(SmartReference<Control>(separator.get()));
  m_separators.clear();
  if (!m_root) return;
  const float vt = verticalThickness(), ht = horizontalThickness();
  std::vector<ViewportNode*> stack{m_root.get()};
  // Pre-order: node, first subtree, second subtree.
  while (!stack.empty()) {
    ViewportNode* node = stack.back();
    stack.pop_back();
    if (node->isLeaf()) continue;
    ViewportNode* first = node->first();
    ViewportNode* second = node->second();
    const GUIQuad f = first->getQuad(), s = second->getQuad();
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    const bool vertical = !node->isStacked();
    if (vertical) {
      // The first child is not assumed to be the left one. With the left child spanning 0 to 98
      // and a thickness of 4, the separator covers 98 to 102.
      const GUIQuad& left = f.left() <= s.left() ? f : s;
      x = left.right(), y = f.bottom(), w = vt, h = f.height();
    } else {
      const GUIQuad& lower = f.bottom() <= s.bottom() ? f : s;
      x = f.left(), y = lower.top(), w = f.width(), h = ht;
    }
    // The position is relative to the node, which may lie deep in the tree, so it goes through
    // root coordinates to become relative to the container.
    Control::toRoot(node, x, y);
    rootToContainer(x, y);
    addSeparator(GUIQuad::rect(x, y, x + w, y + h), vertical);
    // The stack hands back the last entry first, so the second child is pushed before the first to
    // keep the order stated above.
    stack.push_back(second);
    stack.push_back(first);
  }
  // Separators are drawn above the tree, below a maximised viewport.
  if (m_maximizedViewport) {
    SmartReference<Viewport> viewport = m_maximizedViewport;
    removeChild(SmartReference<Control>(viewport.get()));
    addChild(SmartReference<Control>(viewport.get()));
  }
  for (const SmartReference<ViewportSeparator>& separator : m_separators) separator->setHidden(isMaximized());
  refreshMaximizeButtons();
}

void ViewportContainer::refreshMaximizeButtons() {
  // With one viewport there is nothing to maximise over, which matches the leaf test in
  // toggleMaximize.
  const bool enabled = countViewports() > 1;
  std::vector<ViewportNode*> stack;
  if (m_root) stack.push_back(m_root.get());
  while (!stack.empty()) {
    ViewportNode* node = stack.back();
    stack.pop_back();
    if (Viewport* viewport = node->viewport()) {
      if (viewport->maximizeButton) viewport->maximizeButton->setEnabled(enabled);
      continue;
    }
    if (node->first()) stack.push_back(node->first());
    if (node->second()) stack.push_back(node->second());
  }
  // This one is enabled whatever the count, as it is the way back to the full layout.
  if (m_maximizedViewport && m_maximizedViewport->maximizeButton) m_maximizedViewport->maximizeButton->setEnabled(true);
}

ViewportSeparator* ViewportContainer::separatorAt(float p_x, float p_y) const {
  for (const SmartReference<ViewportSeparator>& separator : m_separators)
    if (separator->contains(p_x, p_y)) return separator.get();
  return nullptr;
}

// Finds the separators that continue p_separator's line beyond its two ends, so that they move as
// one. Each probe lands two thicknesses past an end, beyond a crossing separator: with an end at
// 100 and a thickness of 4, the crossing one covers 100 to 104 and the probe at 108 hits the next
// piece.
void ViewportContainer::collectGroup(ViewportSeparator* p_separator) {
  m_dragGroup.clear();
  const float vt = verticalThickness(), ht = horizontalThickness();
  // Rectangles are stored instead of pointers, because each rebuild replaces the separator
  // objects.
  auto add = [this](ViewportSeparator* s) { m_dragGroup.push_back({s->x0(), s->y0(), s->x1(), s->y1()}); };
  std::vector<ViewportSeparator*> seen{p_separator};
  auto walk = [&](float x, float y, bool forward) {
    for (ViewportSeparator* found = separatorAt(x, y); found; found = separatorAt(x, y)) {
      // A probe can land on a separator already visited; stopping there keeps the walk from
      // running forever.
      if (std::find(seen.begin(), seen.end(), found) != seen.end()) break;
      seen.push_back(found);
      if (p_separator->isVertical()) {
        if (found->isVertical() && sameCoordinate(found->x0(), p_separator->x0())) add(found);
        x = found->x0();
        y = forward ? found->y1() + 2.0f * ht : found->y0() - 2.0f * ht;
      } else {
        if (!found->isVertical() && sameCoordinate(found->y0(), p_separator->y0())) add(found);
        x = forward ? found->x1() + 2.0f * vt : found->x0() - 2.0f * vt;
        y = found->y0();
      }
    }
  };
  if (p_separator->isVertical()) {
    walk(p_separator->x0(), p_separator->y1() + 2.0f * ht, true);
    walk(p_separator->x0(), p_separator->y0() - 2.0f * ht, false);
  } else {
    walk(p_separator->x0() - 2.0f * vt, p_separator->y0(), false);
    walk(p_separator->x1() + 2.0f * vt, p_separator->y0(), true);
  }
  // The separator itself is always added, so an empty group can only mean that none has been
  // collected.
  add(p_separator);
}

void ViewportContainer::beginSeparatorDrag(ViewportSeparator* p_separator) {
  viewportLink().separatorDragActive = true;
  m_dragged = SmartReference<ViewportSeparator>(p_separator);
  m_dragVertical = p_separator->isVertical();
  m_dragSlack = 0.0f;
  collectGroup(p_separator);
}

void ViewportContainer::dragSeparator(ViewportSeparator* p_separator, float p_delta) {
  if (m_dragged.get() != p_separator) m_dragSlack = 0.0f;
  // The separator moves toward the pointer: movement back first uses up the distance the
  // pointer went on past a limit.
  const float wanted = m_dragSlack + p_delta;
  // What could not be moved is carried over. With 20 of room, a pull of 30 moves 20 and leaves 10;
  // going back 5 then moves nothing and leaves 5.
  m_dragSlack = wanted - moveSeparator(p_separator, wanted);
}

// Moves the separator's whole group and returns the distance really moved, which is shorter than
// p_delta at a limit and 0 when nothing moves. The caller derives its slack from this result.
float ViewportContainer::moveSeparator(ViewportSeparator* p_separator, float p_delta) {
  constexpr float kEpsilon = 1.1920929e-7f;
  if (!m_root || !p_separator || std::fabs(p_delta) < kEpsilon) return 0.0f;
  if (m_dragGroup.empty() || m_dragged.get() != p_separator) {
    // A move without a press (or of another separator) moves that separator's group.
    m_dragged = SmartReference<ViewportSeparator>(p_separator);
    m_dragVertical = p_separator->isVertical();
    collectGroup(p_separator);
  }
  // The rebuild below empties the container's list; this reference keeps the separator alive
  // through it and is put back into m_dragged afterwards.
  SmartReference<ViewportSeparator> keep(p_separator);
  const bool vertical = p_separator->isVertical();
  const float vt = verticalThickness(), ht = horizontalThickness();
  // The two nodes beside the separator at a group rectangle (root coordinates for the lookups).
  auto neighbours = [&](ViewportSeparator* s, ViewportNode*& r_before, ViewportNode*& r_after) {
    float bx = s->x0(), by = s->y0();
    containerToRoot(bx, by);
    if (vertical) {
      // Nodes are found by the corner that touches the separator. For a vertical one at x = 98
      // with a thickness of 4, the node before it has its bottom right corner at 98 and the node
      // after it its bottom left corner at 102.
      r_before = m_root->findByBottomRight(bx, by);
      r_after = m_root->findByBottomLeft(bx + vt, by);
    } else {
      r_before = m_root->findByTopLeft(bx, by);
      r_after = m_root->findByBottomLeft(bx, by + ht);
    }
  };
  auto groupSeparator = [&](const GroupRect& g) {
    // The probe sits one thickness in from the rectangle's start, away from the corner where
    // separators meet.
    return vertical ? separatorAt(g.x0, g.y0 + ht) : separatorAt(g.x0 + vt, g.y0);
  };
  // The group moves by one common distance, so its tightest member sets the limit: with widths of
  // 120 and 60 and minimums of 50, the rooms are 70 and 10, and the group can move 10.
  float lowRoom = std::numeric_limits<float>::infinity(), highRoom = lowRoom;
  for (const GroupRect& g : m_dragGroup) {
    ViewportSeparator* s = groupSeparator(g);
    if (!s) continue;
    ViewportNode *before = nullptr, *after = nullptr;
    neighbours(s, before, after);
    if (!before || !after) continue;
    if (vertical) {
      lowRoom = std::min(lowRoom, before->getQuad().width() - before->minWidth());
      highRoom = std::min(highRoom, after->getQuad().width() - after->minWidth());
    } else {
      lowRoom = std::min(lowRoom, before->getQuad().height() - before->minHeight());
      highRoom = std::min(highRoom, after->getQuad().height() - after->minHeight());
    }
  }
  // For a horizontal separator "before" is the node below (a positive delta moves up into the
  // node above, "after").
  float delta = p_delta;
  if (delta < 0.0f && -delta > lowRoom) delta = -lowRoom;
  if (delta > 0.0f && delta > highRoom) delta = highRoom;
  // The comparisons above let a NaN through unchanged, so it is turned away here before it reaches
  // any quad.
  if (std::fabs(delta) < kEpsilon || !std::isfinite(delta)) return 0.0f;

  std::vector<ViewportSeparator*> targets;
  for (const GroupRect& g : m_dragGroup)
    if (ViewportSeparator* s = groupSeparator(g)) targets.push_back(s);
  for (ViewportSeparator* s : targets) {
    ViewportNode *before = nullptr, *after = nullptr;
    neighbours(s, before, after);
    if (!before || !after) continue;
    const GUIQuad b = before->getQuad(), a = after->getQuad();
    // The user's new sizes are the share a later resize keeps, not one held from a squeeze.
    for (ViewportNode* side : {before, after})
      if (auto* parent = dynamic_cast<ViewportNode*>(side->parentControl())) parent->forgetHeldShare();
    if (vertical) {
      // Only the edges at the separator move, the outer ones stay: widths of 200 and 200 with a
      // delta of 30 become 230 and 170.
      const float bw = std::max(b.width() + delta, before->minWidth());
      const float aw = std::max(a.width() - delta, after->minWidth());
      before->setQuad(GUIQuad::rect(b.left(), b.bottom(), b.left() + bw, b.top()));
      after->setQuad(GUIQuad::rect(a.right() - aw, a.bottom(), a.right(), a.top()));
    } else {
      const float bh = std::max(b.height() + delta, before->minHeight());
      const float ah = std::max(a.height() - delta, after->minHeight());
      before->setQuad(GUIQuad::rect(b.left(), b.bottom(), b.right(), b.bottom() + bh));
      after->setQuad(GUIQuad::rect(a.left(), a.top() - ah, a.right(), a.top()));
    }
  }
  // The dragged separator must be moved before the rebuild, because addSeparator reuses it only if
  // its rectangle matches the new one.
  GUIQuad moved = p_separator->getQuad();
  if (vertical) moved.translate(delta, 0.0f); else moved.translate(0.0f, delta);
  p_separator->setQuad(moved);
  rebuildSeparators();
  m_dragged = keep;
  // The stored rectangles follow the move, since the next step finds the group's separators
  // through them.
  for (GroupRect& g : m_dragGroup) {
    if (vertical) g.x0 += delta, g.x1 += delta; else g.y0 += delta, g.y1 += delta;
  }
  // The highlight goes on the moving group, not on the target, and shows that a release now would
  // snap.
  if (findSnapTarget(p_separator)) {
    for (const GroupRect& g : m_dragGroup) {
      ViewportSeparator* s = vertical ? separatorAt(g.x0, g.y0 + 2.0f * ht) : separatorAt(g.x0 + 2.0f * vt, g.y0);
      if (s) s->snapHighlight = true;
    }
  }
  return delta;
}

// Looks for a parallel separator outside the group that lies close to the group's line and meets
// one of its ends. It returns null when there is none, and it changes nothing, so it serves both
// the highlight and the release.
ViewportSeparator* ViewportContainer::findSnapTarget(ViewportSeparator* p_separator) {
  if (!p_separator) return nullptr;
  const bool vertical = p_separator->isVertical();
  const float vt = verticalThickness(), ht = horizontalThickness();
  auto inGroup = [&](ViewportSeparator* c) {
    for (const GroupRect& g : m_dragGroup)
      if (sameCoordinate(g.x0, c->x0()) && sameCoordinate(g.y0, c->y0()) && sameCoordinate(g.x1, c->x1()) &&
          sameCoordinate(g.y1, c->y1()))
        return true;
    return false;
  };
  for (const SmartReference<ViewportSeparator>& candidate : m_separators) {
    ViewportSeparator* c = candidate.get();
    if (c == p_separator || c->isVertical() != vertical || inGroup(c)) continue;
    for (const GroupRect& g : m_dragGroup) {
      bool qualifies = false;
      if (vertical) {
        // Measuring from the group's far edge makes the limit a shift of 10. With the group at 100
        // to 104, a candidate at 110 to 114 is near, since 110 - 10 = 100, and one at 111 is not.
        const float line = c->x0() > g.x0 ? g.x0 : g.x1;
        const bool near = c->x0() - 10.0f <= line && line <= c->x1() + 10.0f;
        bool across = false;
        // Probing one thickness to either side of both ends reaches over a crossing separator: a
        // group ending at 100 meets a candidate starting at 104 when the thickness is 4.
        for (float y : {g.y0 - ht, g.y0 + ht, g.y1 - ht, g.y1 + ht}) across |= c->y0() <= y && y <= c->y1();
        qualifies = near && across;
      } else {
        const float line = c->y0() > g.y0 ? g.y0 : g.y1;
        const bool near = c->y0() - 10.0f <= line && line <= c->y1() + 10.0f;
        bool across = false;
        for (float x : {g.x0 - vt, g.x0 + vt, g.x1 - vt, g.x1 + vt}) across |= c->x0() <= x && x <= c->x1();
        qualifies = near && across;
      }
      if (!qualifies) continue;
      if (vertical) {
        if (ViewportSeparator* t = separatorAt(c->x0(), c->y0() + 2.0f * ht)) return t;
        return separatorAt(c->x0(), c->y0() - 2.0f * ht);
      }
      if (ViewportSeparator* t = separatorAt(c->x0() + 2.0f * vt, c->y0())) return t;
      return separatorAt(c->x0() - 2.0f * vt, c->y0());
    }
  }
  return nullptr;
}

void ViewportContainer::endSeparatorDrag() {
  viewportLink().separatorDragActive = false;
  if (m_dragged) {
    if (ViewportSeparator* target = findSnapTarget(m_dragged.get())) {
      // The starting edges are brought together: a target at 107 and a dragged separator at 100
      // give 7. The shift goes through moveSeparator, so minimum sizes still hold and can stop it
      // short.
      const float delta = m_dragVertical ? target->x0() - m_dragged->x0() : target->y0() - m_dragged->y0();
      moveSeparator(m_dragged.get(), delta);
    }
  }
  // This comes after the snap, because that move can set highlights again.
  for (const SmartReference<ViewportSeparator>& separator : m_separators) separator->snapHighlight = false;
  m_dragged = SmartReference<ViewportSeparator>();
  m_dragGroup.clear();
  m_dragSlack = 0.0f;
}

}  // namespace orvo
