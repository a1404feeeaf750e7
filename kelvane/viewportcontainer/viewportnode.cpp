// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewportcontainer/viewportnode.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/eventqueue.h"
#include "core/log.h"
#include "core/framelayout.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "gui/windowstack.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportcanvas.h"
#include "viewport/viewportscene.h"
#include "viewportcontainer/eventviewportset.h"
#include "viewportcontainer/viewportcontainer.h"

namespace orvo {

namespace {

// Lays two side-by-side (p_alongX) or stacked children out over p_size, sharing it as they
// shared p_oldSize. r_heldShare keeps their share through a squeeze that stops a child at its
// minimum size.
void shareSpace(ViewportNode& r_first, ViewportNode& r_second, bool p_alongX, float p_size, float p_oldSize,
                float p_across, float& r_heldShare) {
  const float thickness =
      p_alongX ? ViewportContainer::verticalThickness() : ViewportContainer::horizontalThickness();
  // This goes negative when the node is thinner than the separator; the clamps further down then
  // give both children a size of zero.
  const float available = p_size - thickness;
  const float oldAvailable = p_oldSize - thickness;
  const float firstSize = p_alongX ? r_first.getQuad().width() : r_first.getQuad().height();
  const float firstMin = p_alongX ? r_first.minWidth() : r_first.minHeight();
  const float secondMin = p_alongX ? r_second.minWidth() : r_second.minHeight();
  // A window being docked is laid out at a point's size before its own, and a frame can be
  // shrunk until a child stops at its minimum size: the sizes left there would come back as
  // the new share, so the share the children had before the squeeze is held until the node has
  // room for it again.
  const float share = r_heldShare >= 0.0f ? r_heldShare : oldAvailable > 0.0f ? firstSize / oldAvailable : 0.5f;
  // Rounding keeps the boundary on a whole unit. With a separator of 4, a size of 204 and a share
  // of 0.25, wanted is 50; if the first minimum is 60, s1 becomes 60, s2 becomes 140 and 0.25 is
  // held. Growing to 404 gives wanted 100, which fits, so the held share is dropped.
  const float wanted = roundf(available * share);
  float s1 = std::max(wanted, firstMin);
  float s2 = available - s1;
  // The second child's minimum is applied last and so wins over the first's. With 80 available and
  // minimums of 50 each, s1 starts at 50 and s2 at 30, and the result is 30 and 50.
  if (s2 < secondMin) {
    s1 -= secondMin - s2;
    s2 = secondMin;
  }
  // A node smaller than its children's minimums (a window still being laid out) gives neither a
  // negative size, so the children never trade places.
  if (s1 < 0.0f || s2 < 0.0f) {
    // With 40 available and minimums of 50 each, the step above leaves s1 at -10 and s2 at 50;
    // this turns them into 0 and 40, which again add up to the available space.
    s1 = std::max(0.0f, std::min(s1, available));
    s2 = std::max(0.0f, available - s1);
  }
  // Only the first clamped layout of a squeeze records the share. Later ones keep it, since by
  // then the children's sizes no longer reflect the proportion to be restored.
  if (s1 != wanted) {
    if (r_heldShare < 0.0f) r_heldShare = share;
  } else {
    r_heldShare = -1.0f;
  }
  const GUIQuad q1 = r_first.getQuad(), q2 = r_second.getQuad();
  if (p_alongX) {
    float x1 = q1.left(), x2 = q2.left();
    // The first child is not necessarily the left one, so the order is read from the current
    // positions. The nearer child keeps its offset and only the farther one is placed, past the
    // other's new size and the separator.
    if (x1 > x2) x1 = thickness + s2; else x2 = thickness + s1;
    r_first.setQuad(GUIQuad::rect(x1, q1.bottom(), x1 + s1, q1.bottom() + p_across));
    r_second.setQuad(GUIQuad::rect(x2, q2.bottom(), x2 + s2, q2.bottom() + p_across));
  } else {
    float y1 = q1.bottom(), y2 = q2.bottom();
    // The y axis points up and a horizontal split puts the first child on top, so there y1 is the
    // larger and becomes the separator's thickness plus s2.
    if (y1 > y2) y1 = thickness + s2; else y2 = thickness + s1;
    r_first.setQuad(GUIQuad::rect(q1.left(), y1, q1.left() + p_across, y1 + s1));
    r_second.setQuad(GUIQuad::rect(q2.left(), y2, q2.left() + p_across, y2 + s2));
  }
}

// Does nothing for a node that has no container among its ancestors, such as one in a subtree not
// yet attached.
void rebuildSeparatorsOf(ViewportNode& r_node) {
  if (ViewportContainer* container = r_node.container()) container->rebuildSeparators();
}

}  // namespace

// Returns the lowest free number but reserves nothing: a caller has to register the name before
// asking again, or the next call returns the same one.
std::string nextViewportName() {
  for (int n = 1;; ++n) {
    std::string name = "viewport" + std::to_string(n);
    if (!WindowRegistry::findWindow(name.c_str())) return name;
  }
}

// The result has no parent and is not registered here; callers name it, register it and put it in
// a node.
SmartReference<Viewport> createViewportFromState(const ViewportNodeState& p_state) {
  // A canvas record comes back as a texture canvas, any other as a scene viewport.
  SmartReference<Viewport> viewport;
  if (p_state.isCanvas) viewport = SmartReference<Viewport>(new ViewportCanvas());
  else viewport = SmartReference<Viewport>(new ViewportScene());
  viewport->loadViewState(p_state);
  return viewport;
}

// The copy goes through the same record as a workspace save, so it carries over what saveViewState
// writes and loadViewState reads back.
SmartReference<Viewport> copyViewport(Viewport& r_viewport) {
  ViewportNodeState state;
  r_viewport.saveViewState(state);
  return createViewportFromState(state);
}

ViewportNode::ViewportNode() = default;

ViewportNode::~ViewportNode() = default;

// The split direction is not stored anywhere; it is derived from the children's left edges. The
// children therefore need their quads before anything asks for layout or minimum sizes, and two
// children still at the same left edge count as stacked.
bool ViewportNode::isStacked() const {
  return m_first && m_second && sameCoordinate(m_first->getQuad().left(), m_second->getQuad().left());
}

void ViewportNode::setQuad(const GUIQuad& p_quad) {
  // The old size has to be read before the base class stores the new quad, because the children's
  // share is computed against it.
  const float oldWidth = quad.width(), oldHeight = quad.height();
  Control::setQuad(p_quad);
  layoutFrom(oldWidth, oldHeight);
}

// The old size is a parameter because it is not always this node's own: removeChildNode passes the
// size of the node whose children were adopted.
void ViewportNode::layoutFrom(float p_oldWidth, float p_oldHeight) {
  const float W = quad.width(), H = quad.height();
  if (m_viewport) {
    m_viewport->setQuad(GUIQuad::rect(0.0f, 0.0f, W, H));
    return;
  }
  if (!m_first || !m_second) return;
  if (isStacked())
    shareSpace(*m_first, *m_second, false, H, p_oldHeight, W, m_heldShare);
  else
    shareSpace(*m_first, *m_second, true, W, p_oldWidth, H, m_heldShare);
}

void ViewportNode::setViewport(SmartReference<Viewport> p_viewport) {
  if (!p_viewport) return;
  m_viewport = p_viewport;
  Viewport* viewport = m_viewport.get();
  // A viewport that is already a child here is not detached and added again; one coming from
  // elsewhere leaves its former parent first.
  if (viewport->parentControl() != this) {
    viewport->removeFromParent();
    addChild(SmartReference<Control>(viewport));
  }
  // The callbacks capture this node, so they have to be set anew whenever a viewport changes
  // nodes; split and removeChildNode get that by handing viewports over through setViewport. The
  // replacement is posted as an event instead of being carried out inside the viewport's own call.
  viewport->replaceViewport = [this](Viewport* p_new) {
    postEvent(SmartReference<Event>(new EventViewportSet(this, p_new)));
  };
  viewport->splitVertical = [this] { splitVertical(); };
  viewport->splitHorizontal = [this] { splitHorizontal(); };
  viewport->toggleMaximize = [this] {
    if (ViewportContainer* c = container()) c->toggleMaximize(this);
  };
  viewport->removeViewport = [this] {
    if (!isLeaf()) return;
    // The root's parent is not a ViewportNode, so the cast fails and the root leaf, the last
    // viewport of a container, cannot be removed this way.
    if (auto* parentNode = dynamic_cast<ViewportNode*>(parentControl())) parentNode->removeChildNode(this);
  };
  viewport->undockViewport = [this] { undock(); };
  viewport->setQuad(GUIQuad::rect(0.0f, 0.0f, quad.width(), quad.height()));
}

// The returned reference keeps the viewport alive once the node lets go of it. The node is left
// with neither viewport nor children, so the caller has to fill it or drop it. The parent check
// covers a viewport that currently hangs under another control, as a maximised one does.
SmartReference<Viewport> ViewportNode::takeViewport() {
  SmartReference<Viewport> viewport = std::move(m_viewport);
  m_viewport = SmartReference<Viewport>();
  if (viewport && viewport->parentControl() == this) removeChild(SmartReference<Control>(viewport.get()));
  return viewport;
}

// Leaves the node empty, like takeViewport. The held share belongs to this pair of children and is
// cleared with them.
void ViewportNode::takeChildren(SmartReference<ViewportNode>& r_first, SmartReference<ViewportNode>& r_second) {
  r_first = std::move(m_first);
  r_second = std::move(m_second);
  m_first = SmartReference<ViewportNode>();
  m_second = SmartReference<ViewportNode>();
  m_heldShare = -1.0f;
  if (r_first) removeChild(SmartReference<Control>(r_first.get()));
  if (r_second) removeChild(SmartReference<Control>(r_second.get()));
}

// Expects two non-null nodes that already have their quads; it lays nothing out itself.
void ViewportNode::setChildren(SmartReference<ViewportNode> p_first, SmartReference<ViewportNode> p_second) {
  m_first = p_first;
  m_second = p_second;
  m_heldShare = -1.0f;
  addChild(SmartReference<Control>(m_first.get()));
  addChild(SmartReference<Control>(m_second.get()));
}

void ViewportNode::splitVertical() { split(true); }

void ViewportNode::splitHorizontal() { split(false); }

void ViewportNode::split(bool p_vertical) {
  if (!m_viewport) return;
  const GUIQuad vq = m_viewport->getQuad();
  const float size = p_vertical ? vq.width() : vq.height();
  const float m = p_vertical ? m_viewport->getMinWidth() : m_viewport->getMinHeight();
  const float thickness = p_vertical ? ViewportContainer::verticalThickness() : ViewportContainer::horizontalThickness();
  // Both halves must fit at the viewport's minimum size. With a minimum of 50 and a separator of
  // 4, anything below 104 is left unsplit.
  if (size < 2.0f * m + thickness) return;
  const float available = size - thickness;
  float s1 = roundf(available * 0.5f);
  float s2 = available - s1;
  // Rounding the first half up can push the second below the minimum: with 101 available and a
  // minimum of 50.5, the halves are 51 and 50, corrected here to 50.5 each.
  if (s2 < m) {
    s1 -= m - s2;
    s2 = m;
  }
  // Taking the viewport out clears m_viewport, which turns this node from a leaf into an inner
  // node; the local reference holds the viewport until the first child receives it.
  SmartReference<Viewport> old = takeViewport();
  SmartReference<Viewport> copy = copyViewport(*old);
  const std::string name = nextViewportName();
  copy->setName(name);
  WindowRegistry::registerWindow(name, SmartReference<Window>(copy.get()));

  SmartReference<ViewportNode> first(new ViewportNode()), second(new ViewportNode());
  if (p_vertical) {
    // The quads are set while the children are still empty, so no layout runs; setViewport later
    // sizes each viewport to its node.
    first->setQuad(GUIQuad::rect(vq.left(), vq.bottom(), vq.left() + s1, vq.top()));
    second->setQuad(GUIQuad::rect(vq.left() + s1 + thickness, vq.bottom(), vq.left() + s1 + thickness + s2, vq.top()));
  } else {
    // The old viewport keeps the upper part.
    first->setQuad(GUIQuad::rect(vq.left(), vq.bottom() + s2 + thickness, vq.right(), vq.top()));
    // For a height of 204 and a separator of 4, the second child spans 0 to 100 and the first 104
    // to 204.
    second->setQuad(GUIQuad::rect(vq.left(), vq.bottom(), vq.right(), vq.bottom() + s2));
  }
  m_first = first;
  m_second = second;
  m_heldShare = -1.0f;
  addChild(SmartReference<Control>(first.get()));
  first->setViewport(old);
  addChild(SmartReference<Control>(second.get()));
  second->setViewport(copy);
  rebuildSeparatorsOf(*this);
}

// This node absorbs the content of the remaining child instead of being replaced by it, so its own
// parent, quad and place in the tree stay as they were. Anything that is not a direct child is
// ignored.
void ViewportNode::removeChildNode(ViewportNode* p_child) {
  if (isLeaf() || !p_child || (p_child != m_first.get() && p_child != m_second.get())) return;
  SmartReference<ViewportNode> first, second;
  takeChildren(first, second);
  SmartReference<ViewportNode> removed = p_child == first.get() ? first : second;
  SmartReference<ViewportNode> survivor = p_child == first.get() ? second : first;
  float oldWidth = quad.width(), oldHeight = quad.height();
  if (survivor->isLeaf()) {
    setViewport(survivor->takeViewport());
  } else {
    // The survivor's children share this node's space as they shared the survivor's.
    oldWidth = survivor->getQuad().width();
    // If the survivor was 104 wide with a first child of 50 and a separator of 4, the share is 50
    // / 100, or 0.5. Measured against this node's own width of 204 it would wrongly come out as
    // 0.25.
    oldHeight = survivor->getQuad().height();
    SmartReference<ViewportNode> a, b;
    survivor->takeChildren(a, b);
    setChildren(a, b);
  }
  if (Viewport* viewport = removed->viewport()) {
    const std::string name = viewport->getName();
    // The name is released only if it still belongs to this viewport, so another window registered
    // under it is left alone.
    if (WindowRegistry::findWindow(name.c_str()) == viewport) WindowRegistry::unregisterWindow(name);
    if (viewportLink().activeViewport == viewport) viewportLink().activeViewport = nullptr;
  }
  layoutFrom(oldWidth, oldHeight);
  rebuildSeparatorsOf(*this);
}

void ViewportNode::undock() {
  if (!m_viewport) return;
  Viewport* viewport = m_viewport.get();
  GUIQuad placement = viewport->getQuad();
  // The new frame takes the size of the nearest enclosing window stack, or the viewport's own size
  // when there is none; the position is not used.
  for (Control* c = parentControl(); c; c = c->parentControl())
    if (c->typeCode() == WindowStack::kTypeCode) {
      placement = c->getQuad();
      break;
    }

  SmartReference<ViewportContainer> floating(new ViewportContainer());
  floating->movable = true;
  const GUIQuad vq = viewport->getQuad();
  floating->setQuad(GUIQuad::rect(0.0f, 0.0f, vq.width(), vq.height()));
  std::string containerName;
  for (int n = 0;; ++n) {
    containerName = "viewportcontainer" + std::to_string(n);
    if (!WindowRegistry::findWindow(containerName.c_str())) break;
  }
  floating->setName(containerName);
  WindowRegistry::registerWindow(containerName, SmartReference<Window>(floating.get()));

  // The floating container gets a copy, and the original stays in its node until the removal at
  // the end.
  SmartReference<Viewport> copy = copyViewport(*viewport);
  copy->setQuad(GUIQuad::rect(0.0f, 0.0f, vq.width(), vq.height()));
  const std::string name = nextViewportName();
  copy->setName(name);
  WindowRegistry::registerWindow(name, SmartReference<Window>(copy.get()));
  floating->setSingleViewport(copy);
  // Set before the original is removed, so removeChildNode finds another viewport active and does
  // not clear the link.
  viewportLink().activeViewport = copy.get();

  SmartReference<WindowStack> stack(new WindowStack());
  stack->setQuad(GUIQuad::rect(0.0f, 0.0f, placement.width(), placement.height()));
  stack->addWindow(SmartReference<Window>(floating.get()));
  UIFrame::openStackFrameAtCursor(stack.get());

  ViewportContainer* old = container();
  // The original is removed only if its container has other viewports; a sole viewport stays and
  // the copy opens beside it.
  if (old && old->root() && !old->root()->isLeaf() && old->countViewports() > 1) {
    // removeChildNode drops the parent's reference to this node while this method is still
    // running, so a local one keeps the node alive.
    SmartReference<ViewportNode> keep(this);
    if (old->isMaximized()) old->toggleMaximize(this);
    if (auto* parentNode = dynamic_cast<ViewportNode*>(parentControl())) parentNode->removeChildNode(this);
  }
}

float ViewportNode::minWidth() {
  if (m_viewport) return m_viewport->getMinWidth();
  if (!m_first || !m_second) return 0.0f;
  // Stacked children share one width, so the larger minimum counts; side by side the minimums add
  // up with the separator. Two minimums of 50 give 50 stacked, and 104 side by side with a
  // separator of 4.
  if (isStacked()) return std::max(m_first->minWidth(), m_second->minWidth());
  return m_first->minWidth() + ViewportContainer::verticalThickness() + m_second->minWidth();
}

float ViewportNode::minHeight() {
  if (m_viewport) return m_viewport->getMinHeight();
  if (!m_first || !m_second) return 0.0f;
  if (!isStacked()) return std::max(m_first->minHeight(), m_second->minHeight());
  return m_first->minHeight() + ViewportContainer::horizontalThickness() + m_second->minHeight();
}

// An empty node counts as 0, which is how loadState recognises a half that did not load.
uint32_t ViewportNode::countViewports() const {
  if (m_viewport) return 1;
  return (m_first ? m_first->countViewports() : 0) + (m_second ? m_second->countViewports() : 0);
}

void ViewportNode::saveState(ViewportNodeState& r_state) {
  // The casts drop any fraction, so a width of 100.5 is saved as 100.
  r_state.x = static_cast<int32_t>(quad.left());
  r_state.y = static_cast<int32_t>(quad.bottom());
  r_state.width = static_cast<int32_t>(quad.width());
  r_state.height = static_cast<int32_t>(quad.height());
  // A record that is being reused may still hold children from an earlier save, and loadState
  // would take a leaf with both of them for a split.
  r_state.left.reset();
  r_state.right.reset();
  if (m_viewport) {
    r_state.id = m_viewport->getName();
    m_viewport->saveViewState(r_state);
    m_viewport->refreshCameraName();
    return;
  }
  if (!m_first || !m_second) return;
  // The left record holds the first child even when the two are stacked; the direction comes back
  // from the saved x positions.
  r_state.left = std::make_unique<ViewportNodeState>();
  r_state.right = std::make_unique<ViewportNodeState>();
  m_first->saveState(*r_state.left);
  m_second->saveState(*r_state.right);
}

// The viewports made by the layout being loaded, so that two records of one name get two names.
static std::vector<Viewport*> s_loadedViewports;

void ViewportNode::loadState(const ViewportNodeState* p_state, int p_depth) {
  // Depth 0 marks the start of a new layout, so the outermost call has to pass 0 and the recursive
  // ones must not.
  if (p_depth == 0) s_loadedViewports.clear();
  if (!p_state) return;
  const bool split = p_state->left && p_state->right;
  if (p_state->id.empty() && !split) return;
  const float x = static_cast<float>(p_state->x), y = static_cast<float>(p_state->y);
  // Each record brings its own quad, so the children come back at their saved sizes instead of
  // being shared out anew.
  Control::setQuad(GUIQuad::rect(x, y, x + static_cast<float>(p_state->width), y + static_cast<float>(p_state->height)));
  if (split && p_depth + 1 < kMaxLoadDepth) {
    SmartReference<ViewportNode> first(new ViewportNode()), second(new ViewportNode());
    first->loadState(p_state->left.get(), p_depth + 1);
    second->loadState(p_state->right.get(), p_depth + 1);
    if (first->countViewports() > 0 && second->countViewports() > 0) {
      setChildren(first, second);
      return;
    }
    // A half-empty split keeps the side that loaded.
    ViewportNode* kept = first->countViewports() > 0 ? first.get() : second.get();
    // When neither half loaded, this node stays empty too, and its parent applies the same rule
    // one level up.
    if (kept->countViewports() == 0) return;
    if (kept->isLeaf()) {
      setViewport(kept->takeViewport());
    } else {
      SmartReference<ViewportNode> a, b;
      kept->takeChildren(a, b);
      setChildren(a, b);
    }
    return;
  }
  if (split) {
    // The node returns empty and counts 0 viewports, so the parent keeps the other half if that
    // one loaded.
    logWarning("viewport layout nested deeper than %d levels: the rest is dropped", kMaxLoadDepth);
    return;
  }
  SmartReference<Viewport> viewport = createViewportFromState(*p_state);
  viewport->setQuad(GUIQuad::rect(0.0f, 0.0f, quad.width(), quad.height()));
  setViewport(viewport);
  // A viewport takes over the name of an earlier layout's viewport, never that of another
  // window (a damaged workspace naming a viewport "scene" would leave the program without its
  // outline) nor of a viewport of this layout.
  std::string name = p_state->id;
  // With two records named "viewport3", the first takes the name, from an earlier viewport if need
  // be. The second finds it held by a viewport in s_loadedViewports and gets the next free name.
  if (Window* holder = WindowRegistry::findWindow(name.c_str())) {
    auto* earlier = dynamic_cast<Viewport*>(holder);
    if (earlier && std::find(s_loadedViewports.begin(), s_loadedViewports.end(), earlier) == s_loadedViewports.end())
      WindowRegistry::unregisterWindow(name);
    else
      name = nextViewportName();
  }
  s_loadedViewports.push_back(viewport.get());
  viewport->setName(name);
  WindowRegistry::registerWindow(name, SmartReference<Window>(viewport.get()));
}

// The point is in root coordinates, while p_corner writes a corner in the node's own. A node is
// tested before its children, so when several nested nodes share a corner the outermost is
// returned.
template <class F>
ViewportNode* ViewportNode::findByCorner(float p_x, float p_y, F p_corner) {
  float cx = 0.0f, cy = 0.0f;
  p_corner(quad.width(), quad.height(), cx, cy);
  Control::toRoot(this, cx, cy);
  if (sameCoordinate(cx, p_x) && sameCoordinate(cy, p_y)) return this;
  if (m_first)
    if (ViewportNode* found = m_first->findByCorner(p_x, p_y, p_corner)) return found;
  if (m_second)
    if (ViewportNode* found = m_second->findByCorner(p_x, p_y, p_corner)) return found;
  return nullptr;
}

ViewportNode* ViewportNode::findByBottomRight(float p_x, float p_y) {
  return findByCorner(p_x, p_y, [](float w, float, float& x, float& y) { x = w, y = 0.0f; });
}

ViewportNode* ViewportNode::findByBottomLeft(float p_x, float p_y) {
  return findByCorner(p_x, p_y, [](float, float, float& x, float& y) { x = 0.0f, y = 0.0f; });
}

ViewportNode* ViewportNode::findByTopLeft(float p_x, float p_y) {
  return findByCorner(p_x, p_y, [](float, float h, float& x, float& y) { x = 0.0f, y = h; });
}

// Walks up the parents on each call instead of caching a pointer, so moving a node between trees
// needs no update. The type code check is what makes the static_cast valid; a detached node yields
// null.
ViewportContainer* ViewportNode::container() const {
  for (Control* c = parentControl(); c; c = c->parentControl())
    if (c->typeCode() == ViewportContainer::kTypeCode) return static_cast<ViewportContainer*>(c);
  return nullptr;
}

}  // namespace orvo
