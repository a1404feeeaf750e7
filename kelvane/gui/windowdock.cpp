/*
 * Lays out window columns side by side, with vertical separators in the gaps, inside a dock whose
 * own coordinates start at 0 on its left and bottom edges. Two modes exist: when some column has
 * an auto row, that column soaks up width changes and the others can shrink to narrow strips;
 * otherwise an edge column gives or takes width, or the owner is asked for a new size. Neighbours
 * are mostly found by probing positions, not by list order, so every operation has to leave
 * columns and separators exactly abutting. Callbacks bound when a column or separator is added
 * lead button clicks and drags back into the layout methods here.
 */
#include "gui/windowdock.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "gui/guidraw.h"

namespace orvo {

namespace {

// From 1 upwards, neighbouring floats are at least this far apart, so same() then amounts to exact
// equality. Edges that must match, such as a column's right and its separator's left, therefore
// have to come out of the same arithmetic.
constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kCollapsed = WindowDock::kCollapsedColumnWidth;

bool same(float p_a, float p_b) { return std::fabs(p_a - p_b) < kEpsilon; }

// A null image draws nothing and leaves the bound program alone.
void drawSkin(TextureResource* p_image, const GUIQuad& p_quad) {
  if (!p_image) return;
  GUIDraw::bindProgram(&p_image->texture(), 0);
  GUIDraw::drawNineSlice(p_quad, static_cast<int>(p_image->desc().width), static_cast<int>(p_image->desc().height), true);
  GUIDraw::flush();
}

}  // namespace

WindowDock::WindowDock(float p_scale)
    : hoverValidImage(loadControlImageSRGB("hovervalid.tga")),
      hoverInvalidImage(loadControlImageSRGB("hoverinvalid.tga")),
      scale(p_scale) {
  dropHighlight.setRect(0, 0, 0, 0);
  // Both members are filled in by this call. The thickness is the gap that all position math
  // assumes between two columns.
  dockSeparatorImageSize(m_separatorThickness, m_separatorImageHeight);
}

// Columns and separators are reference counted and can outlive the dock when someone else still
// holds them, so a late click must not reach a destroyed object.
WindowDock::~WindowDock() {
  // The callbacks bound into columns and separators point at this dock.
  for (const SmartReference<WindowColumn>& c : columns) {
    c->onClose.reset();
    c->onGrow.reset();
    c->onCollapse.reset();
    c->onExpand.reset();
    c->onHide.reset();
  }
  for (const SmartReference<DockSeparator>& s : separators) {
    s->onDrag.reset();
    s->onHandleHover.reset();
  }
}

// The result selects the layout mode for most methods. It is looked up afresh on each call, takes
// the first match in list order, and does not skip hidden columns. Null means that no column soaks
// up width.
WindowColumn* WindowDock::autoColumn() const {
  for (const SmartReference<WindowColumn>& c : columns)
    if (c->firstAutoRow()) return c.get();
  return nullptr;
}

// The point is in the dock's own coordinates. Hidden columns are passed over because they keep
// their old quads, which may overlap columns that have since closed up.
WindowColumn* WindowDock::columnAt(float p_x, float p_y) const {
  for (const SmartReference<WindowColumn>& c : columns)
    if (!c->isHidden() && c->getQuad().contains(p_x, p_y)) return c.get();
  return nullptr;
}

// The index follows the list, which need not match the order from left to right. Past the end it
// gives null.
WindowColumn* WindowDock::columnAtIndex(uint32_t p_index) const {
  return p_index < columns.size() ? columns[p_index].get() : nullptr;
}

uint32_t WindowDock::columnCount(bool p_visibleOnly) const {
  uint32_t n = 0;
  for (const SmartReference<WindowColumn>& c : columns)
    if (!p_visibleOnly || !c->isHidden()) ++n;
  return n;
}

// A hidden column is asked too, but with false in place of true, so it is not simply left out of
// the sum. stackCount works the same way.
uint32_t WindowDock::rowCount() const {
  uint32_t n = 0;
  for (const SmartReference<WindowColumn>& c : columns) n += c->rowCount(!c->isHidden());
  return n;
}

uint32_t WindowDock::stackCount() const {
  uint32_t n = 0;
  for (const SmartReference<WindowColumn>& c : columns) n += c->stackCount(!c->isHidden());
  return n;
}

bool WindowDock::isWindowShown(const std::string& p_name, bool p_visibleOnly) const {
  for (const SmartReference<WindowColumn>& c : columns)
    if (c->isWindowShown(p_name, p_visibleOnly)) return true;
  return false;
}

// With no columns, this and the three all-of queries below return true, while
// anyWindowHidesOnClose returns false.
bool WindowDock::allWindowsMovable() const {
  return std::all_of(columns.begin(), columns.end(), [](const SmartReference<WindowColumn>& c) { return c->allWindowsMovable(); });
}
bool WindowDock::allWindowsFixed() const {
  return std::all_of(columns.begin(), columns.end(), [](const SmartReference<WindowColumn>& c) { return c->allWindowsFixed(); });
}
bool WindowDock::allWindowsDockable() const {
  return std::all_of(columns.begin(), columns.end(), [](const SmartReference<WindowColumn>& c) { return c->allWindowsDockable(); });
}
bool WindowDock::allWindowsPinned() const {
  return std::all_of(columns.begin(), columns.end(), [](const SmartReference<WindowColumn>& c) { return c->allWindowsPinned(); });
}
bool WindowDock::anyWindowHidesOnClose() const {
  return std::any_of(columns.begin(), columns.end(),
                     [](const SmartReference<WindowColumn>& c) { return c->anyWindowHidesOnClose(); });
}

// Only visible columns hear this one; the detach and root notices below go to hidden columns as
// well.
void WindowDock::notifyStacksHidden() {
  for (const SmartReference<WindowColumn>& c : columns)
    if (!c->isHidden()) c->notifyStacksHidden();
}
void WindowDock::notifyStacksDetach() {
  for (const SmartReference<WindowColumn>& c : columns) c->notifyStacksDetach();
}
void WindowDock::notifyStacksRoot() {
  for (const SmartReference<WindowColumn>& c : columns) c->notifyStacksRoot();
}

void WindowDock::clearDropHighlights() {
  dropHighlightShown = dropHighlightValid = false;
  for (const SmartReference<WindowColumn>& c : columns) c->clearDropHighlights();
}

// Appends one record per column in list order and keeps whatever r_records already holds. Hidden
// columns get a record too.
void WindowDock::captureLayout(std::vector<ColumnLayout>& r_records) const {
  for (const SmartReference<WindowColumn>& c : columns) {
    r_records.emplace_back();
    c->captureLayout(r_records.back());
  }
}

void WindowDock::setScale(float p_scale) {
  scale = p_scale;
  for (const SmartReference<WindowColumn>& c : columns) c->setScale(p_scale);
}

// Binds only close, grow and hide; collapse and expand are added by addColumn. The temporary dock
// in redockColumn relies on this split, since it takes over the first three callbacks only.
void WindowDock::attachColumn(SmartReference<WindowColumn> p_column) {
  if (!p_column) return;
  columns.push_back(p_column);
  addChild(SmartReference<Control>(p_column.get()));
  // The lambdas capture a plain pointer because a counted reference stored in the column's own
  // callback would keep the column alive forever.
  WindowColumn* raw = p_column.get();
  raw->onClose.set([this, raw] { closeColumn(raw); });
  raw->onGrow.set([this](float, float p_dy) { requestHeight(p_dy); });
  raw->onHide.set([this, raw] { hideColumn(raw); });
}

// Places the column at p_x over the full dock height. Neighbours are not moved and no separator is
// made, so the caller picks a free position and provides the separators, for instance through
// rebuildSeparators.
void WindowDock::addColumn(SmartReference<WindowColumn> p_column, float p_x, float p_width) {
  if (!p_column) return;
  WindowColumn* raw = p_column.get();
  attachColumn(p_column);
  GUIQuad q;
  q.setRect(p_x, 0.0f, p_x + p_width, quad.height());
  raw->setQuad(q);
  raw->onCollapse.set([this, raw] { collapseColumn(raw); });
  raw->onExpand.set([this, raw] { expandColumn(raw); });
}

// Neighbours and separators stay where they are; closing the gap is a separate step that has to
// come first. A caller that still needs the column afterwards must hold its own reference, as
// closeColumn and redockColumn do.
void WindowDock::detachColumn(WindowColumn* p_column) {
  removeListedChild(columns, p_column);
}

void WindowDock::addSeparator(SmartReference<DockSeparator> p_separator) {
  if (!p_separator) return;
  separators.push_back(p_separator);
  addChild(SmartReference<Control>(p_separator.get()));
  p_separator->onDrag.set([this](DockSeparator* p_sep, float p_dx) { onSeparatorDrag(p_sep, p_dx); });
  p_separator->onHandleHover.set([this](DockSeparator* p_sep, bool p_entered) { onSeparatorHandleHover(p_sep, p_entered); });
}

void WindowDock::removeSeparator(DockSeparator* p_separator) {
  removeListedChild(separators, p_separator);
}

// Walks right from the column at the origin and puts a separator in each gap. With a thickness of
// 4 and a column at 0 to 200, the probe at 204 finds the next column and the separator spans 200
// to 204. The walk ends at the first probe that hits nothing. It only adds, so separators already
// listed remain.
void WindowDock::rebuildSeparators() {
  const bool withHandles = hasAutoStack();
  WindowColumn* q = columnAt(0.0f, 0.0f);
  std::vector<const WindowColumn*> seen;
  while (q) {
    seen.push_back(q);
    const GUIQuad qq = q->getQuad();
    WindowColumn* r = columnAt(qq.right() + m_separatorThickness, 0.0f);
    // A probe can land in a column already visited when columns overlap or the gap is zero;
    // without the seen list the loop would never end.
    if (!r || std::find(seen.begin(), seen.end(), r) != seen.end()) return;
    SmartReference<DockSeparator> separator(new DockSeparator(DockSeparator::VERTICAL, withHandles));
    GUIQuad sq;
    sq.setRect(qq.right(), qq.bottom(), qq.right() + m_separatorThickness, qq.top());
    separator->setQuad(sq);
    addSeparator(separator);
    q = r;
  }
}

// In auto mode the limit assumes the other columns are collapsed. Otherwise columns cannot
// collapse, and only the one at the dragged edge can give width: visible columns of 200 and 300
// with a gap of 4 and a right column minimum of 120 give 504 - 180 = 324. With no edge flag the
// result is the current total.
float WindowDock::getMinWidth(int32_t p_edgeFlags) {
  const uint32_t n = columnCount(true);
  const float gaps = n >= 2 ? static_cast<float>(n - 1) * m_separatorThickness : 0.0f;
  if (WindowColumn* A = autoColumn()) return A->getAutoMinWidth() + kCollapsed * static_cast<float>(n) + gaps;
  float sum = gaps;
  for (const SmartReference<WindowColumn>& c : columns)
    if (!c->isHidden()) sum += c->getQuad().width();
  WindowColumn* edge = nullptr;
  WindowColumn* leftmost = columnAt(0.0f, 0.0f);
  // The column found at the origin counts as the left edge only if it starts exactly at 0.
  if (leftmost && !same(leftmost->getQuad().left(), 0.0f)) leftmost = nullptr;
  if (p_edgeFlags & EDGE_LEFT) {
    edge = leftmost;
  } else if (p_edgeFlags & EDGE_RIGHT) {
    for (const SmartReference<WindowColumn>& c : columns)
      if (!c->isHidden() && same(c->getQuad().right(), quad.width())) {
        edge = c.get();
        break;
      }
    // When no visible column touches the right edge exactly, the leftmost one is used instead.
    if (!edge) edge = leftmost;
  }
  if (edge) {
    const float excess = edge->getQuad().width() - edge->getMinWidth();
    if (excess > 0.0f) sum -= excess;
  }
  return sum;
}

// Columns stand side by side, so the tallest minimum decides rather than the sum. Hidden columns
// do not count.
float WindowDock::getMinHeight(int32_t) {
  const bool withAuto = hasAutoStack();
  float m = 0.0f;
  uint32_t n = 0;
  for (const SmartReference<WindowColumn>& c : columns) {
    if (c->isHidden()) continue;
    ++n;
    m = std::max(m, withAuto ? c->getMinHeightWithAuto() : c->getMinHeight());
  }
  return m + (n >= 2 ? static_cast<float>(n - 1) * m_separatorImageHeight : 0.0f);
}

// Sets the new size and, if asked, lays the columns out again. In auto mode, when a layout forces
// columns or stacks to shrink, the arrangement before it is kept in m_held, so that growing back
// brings the old sizes and states back instead of leaving everything collapsed.
void WindowDock::resize(const GUIQuad& p_quad, bool p_relayout, int32_t p_edgeFlags) {
  GUIQuad q = p_quad;
  if (hasAutoStack()) {
    const float minW = getMinWidth(p_edgeFlags), minH = getMinHeight(p_edgeFlags);
    // Too small a request is enlarged with left and bottom fixed, so the right and top edges move
    // outward.
    if (q.width() < minW) q.setPositions(q.left(), q.bottom(), q.left() + minW, q.top());
    if (q.height() < minH) q.setPositions(q.left(), q.bottom(), q.right(), q.bottom() + minH);
  }
  const GUIQuad previous = quad;
  // quad must hold the new size before the layout passes run: they take the old size from their
  // argument and the new one from quad.
  quad = q;
  if (!p_relayout) return;
  if (!autoColumn()) {
    m_held.clear();
    m_laid.clear();
    layoutWithoutAutoColumn(previous, p_edgeFlags);
    return;
  }
  std::vector<Placement> now = placements();
  // If any control has moved or changed state since the last layout, the user's new arrangement
  // wins and the held one is dropped below.
  if (!m_held.empty() && samePlacements(now, m_laid)) {
    // Squeezed earlier and untouched since: lay the held layout out again at the new size.
    restorePlacements(m_held);
    GUIQuad from = quad;
    from.setPositions(quad.left(), quad.bottom(), quad.left() + m_heldWidth, quad.bottom() + m_heldHeight);
    layoutAroundAutoColumn(from, p_edgeFlags);
    // Example: a layout held at width 1000 was squeezed to 600. Going back to 1000 restores it
    // with no width left to distribute, nothing counts as squeezed and the held copy is released.
    // At 800 it may still be squeezed, and then it stays held.
    if (!squeezed(m_held, placements())) m_held.clear();
  } else {
    m_held.clear();
    layoutAroundAutoColumn(previous, p_edgeFlags);
    if (squeezed(now, placements())) {
      // Holds the arrangement from before the squeeze together with the size it belonged to; both
      // are needed to lay it out again later.
      m_held = std::move(now);
      m_heldWidth = previous.width();
      m_heldHeight = previous.height();
    }
  }
  // Taken after every auto-mode layout, as the reference for telling whether anything was touched
  // by the next resize.
  m_laid = placements();
}

// Flattens the tree into one list, each column before its rows and each row before its stacks.
// restorePlacements applies the records in this order, parents first, and the comparisons go index
// by index. The control pointers are plain and keep nothing alive.
std::vector<WindowDock::Placement> WindowDock::placements() const {
  std::vector<Placement> out;
  auto add = [&out](Control* p_control, Placement::Kind p_kind, bool p_collapsed, float p_expand) {
    Placement p;
    p.control = p_control;
    p.kind = p_kind;
    const GUIQuad& q = p_control->getQuad();
    p.left = q.left();
    p.bottom = q.bottom();
    p.right = q.right();
    p.top = q.top();
    p.hidden = p_control->isHidden();
    p.collapsed = p_collapsed;
    p.expand = p_expand;
    out.push_back(p);
  };
  for (const SmartReference<WindowColumn>& c : columns) {
    add(c.get(), Placement::COLUMN, c->isCollapsed(), c->getExpandWidth());
    for (const SmartReference<WindowRow>& r : c->getRows()) {
      add(r.get(), Placement::ROW, r->isCollapsed(), r->getExpandH());
      for (const SmartReference<WindowStack>& st : r->getStacks()) {
        add(st.get(), Placement::STACK, st->isCollapsed(), st->getExpandH());
        // Only stacks have a compact state, so it is written onto the record just added.
        out.back().compact = st->isCompact();
      }
      for (const SmartReference<DockSeparator>& sp : r->getSeparators()) add(sp.get(), Placement::PLAIN, false, 0.0f);
    }
    for (const SmartReference<DockSeparator>& d : c->getRowDividers()) add(d.get(), Placement::PLAIN, false, 0.0f);
  }
  for (const SmartReference<DockSeparator>& sp : separators) add(sp.get(), Placement::PLAIN, false, 0.0f);
  return out;
}

// Bounds are compared exactly, without tolerance: both lists were read from the same controls, so
// untouched ones yield identical values and even a tiny move counts as a change.
bool WindowDock::samePlacements(const std::vector<Placement>& p_a, const std::vector<Placement>& p_b) {
  if (p_a.size() != p_b.size()) return false;
  for (size_t i = 0; i < p_a.size(); ++i) {
    const Placement &a = p_a[i], &b = p_b[i];
    if (a.control != b.control || a.kind != b.kind || a.hidden != b.hidden || a.collapsed != b.collapsed ||
        a.compact != b.compact || a.expand != b.expand || a.left != b.left || a.bottom != b.bottom ||
        a.right != b.right || a.top != b.top)
      return false;
  }
  return true;
}

// Tells whether a layout cost the user something: a changed collapsed or compact state, or a
// different size for a visible column or row that has no auto stack. Size changes of auto columns
// and auto rows are expected and ignored. Lists that do not describe the same controls give false.
bool WindowDock::squeezed(const std::vector<Placement>& p_before, const std::vector<Placement>& p_after) {
  if (p_before.size() != p_after.size()) return false;
  for (size_t i = 0; i < p_before.size(); ++i) {
    const Placement &a = p_before[i], &b = p_after[i];
    if (a.control != b.control) return false;
    if (a.collapsed != b.collapsed || a.compact != b.compact) return true;
    if (a.kind == Placement::COLUMN) {
      const WindowColumn* c = static_cast<const WindowColumn*>(a.control);
      if (!c->isHidden() && !c->hasAutoStack() && !same(a.right - a.left, b.right - b.left))
        return true;
    } else if (a.kind == Placement::ROW) {
      const WindowRow* r = static_cast<const WindowRow*>(a.control);
      if (!r->isHidden() && !r->hasAutoStack() && !same(a.top - a.bottom, b.top - b.bottom)) return true;
    }
  }
  return false;
}

void WindowDock::restorePlacements(const std::vector<Placement>& p_places) {
  // The side to collapse towards comes from the saved positions, because the controls still stand
  // at their squeezed ones.
  float autoLeft = 0.0f;
  if (const WindowColumn* A = autoColumn())
    for (const Placement& p : p_places)
      if (p.control == A) autoLeft = p.left;
  for (const Placement& p : p_places) {
    switch (p.kind) {
      case Placement::COLUMN: {
        WindowColumn* c = static_cast<WindowColumn*>(p.control);
        if (p.collapsed && !c->isCollapsed()) {
          c->collapse(p.left < autoLeft);
        } else if (!p.collapsed && c->isCollapsed()) {
          c->expand();
        }
        c->setExpandWidth(p.expand);
        break;
      }
      case Placement::ROW: {
        WindowRow* r = static_cast<WindowRow*>(p.control);
        if (p.collapsed && !r->isCollapsed()) {
          r->collapseStacks();
        } else if (!p.collapsed && r->isCollapsed()) {
          r->expandStacks();
        }
        r->setExpandH(p.expand);
        break;
      }
      case Placement::STACK: {
        // Laying the column and row out again at the held size on the way may have compacted
        // or collapsed a stack: it takes back both states it had, and with them its windows.
        WindowStack* st = static_cast<WindowStack*>(p.control);
        if (p.collapsed && !st->isCollapsed()) {
          st->collapse();
        } else if (!p.collapsed && st->isCollapsed()) {
          st->expand();
        }
        if (p.compact && !st->isCompact()) {
          st->compact();
        } else if (!p.compact && st->isCompact()) {
          st->uncompact();
        }
        st->setExpandH(p.expand);
        break;
      }
      case Placement::PLAIN:
        break;
    }
    // The bounds come last, so the saved ones win over anything the state changes above did to the
    // size.
    setControlRect(p.control, p.left, p.bottom, p.right, p.top);
  }
}

// Moves columns and separators by the same amount, so the gaps among them stay intact. Hidden
// columns move along. The auto column is left for the caller to adjust.
void WindowDock::shiftRightOfAuto(WindowColumn* p_auto, float p_dx) {
  const float left = p_auto->getQuad().left();
  for (const SmartReference<WindowColumn>& c : columns)
    if (c.get() != p_auto && c->getQuad().left() > left) moveControlX(c.get(), p_dx);
  for (const SmartReference<DockSeparator>& s : separators)
    if (s->getQuad().left() > left) moveControlX(s.get(), p_dx);
}

// s and t are the width and height lost, negative when the dock grew. The auto column takes the
// change first; only what it cannot give is found by collapsing other columns.
void WindowDock::layoutAroundAutoColumn(const GUIQuad& p_previous, int32_t p_edgeFlags) {
  WindowColumn* A = autoColumn();
  const float s = p_previous.width() - quad.width();
  const float t = p_previous.height() - quad.height();
  const float sep = m_separatorThickness;
  auto aLeft = [A] { return A->getQuad().left(); };
  auto aRight = [A] { return A->getQuad().right(); };
  if (s < 0.0f) {
    // Growing by 100 gives s = -100: everything right of the auto column moves 100 to the right
    // and the auto column's right edge follows.
    shiftRightOfAuto(A, -s);
    setControlX(A, aLeft(), aRight() - s);
  } else if (s > 0.0f) {
    const float oldLeft = aLeft(), oldRight = aRight();
    // Example with strips of 20 and gaps of 4: auto column 0 to 400, minimum 300, right neighbour
    // 404 to 604, s = 150. The auto column gives 100 and v is 50. The neighbour collapses and
    // frees 180, so 130 goes back to the auto column, now 0 to 430. After the final shift the
    // strip stands at 434 to 454.
    const float m = std::min(s, A->getQuad().width() - A->getAutoMinWidth());
    setControlX(A, aLeft(), aRight() - m);
    float v = s - m;
    auto rightThenLeft = [&] {
      if (v > 0.0f) {
        const float F = collapseColumnsRight(oldRight + sep, v);
        if (F > 0.0f) {
          if (F - v > 0.0f) setControlX(A, aLeft(), aRight() + (F - v));
          v -= F;
        }
      }
      if (v > 0.0f) {
        const float F = collapseColumnsLeft(oldLeft - sep, v);
        // The left pass has moved its columns left by F but not the auto column, whose left edge
        // must follow by F while its right edge comes in by what is still needed.
        setControlX(A, aLeft() - F, aRight() - v);
      }
    };
    // The collapse passes run before the columns right of the auto column move in: shifted
    // first, those columns would overlap the auto column and be taken for columns left of it.
    // The edge being dragged only decides which side gives first.
    if ((p_edgeFlags & EDGE_RIGHT) && !(p_edgeFlags & EDGE_LEFT)) {
      float F = collapseColumnsLeft(oldLeft - sep, v);
      if (F > 0.0f) {
        setControlX(A, aLeft() - F, aRight() - std::min(F, v));
        v -= F;
      }
      if (v > 0.0f) {
        F = collapseColumnsRight(oldRight + sep, v);
        setControlX(A, aLeft(), aRight() + (F - v));
      }
    } else if (p_edgeFlags == 0 || (p_edgeFlags & EDGE_LEFT)) {
      rightThenLeft();
    }
    shiftRightOfAuto(A, -s);
  }
  // Height never changes the columns' horizontal places; each keeps its bottom and gets the full
  // dock height, hidden ones included.
  if (t != 0.0f) {
    const float height = quad.height();
    for (const SmartReference<WindowColumn>& c : columns) {
      const GUIQuad& q = c->getQuad();
      setControlRect(c.get(), q.left(), q.bottom(), q.right(), q.bottom() + height);
    }
    for (const SmartReference<DockSeparator>& sp : separators) {
      const GUIQuad& q = sp->getQuad();
      setControlRect(sp.get(), q.left(), q.bottom(), q.right(), q.bottom() + height);
    }
  }
}

// Nothing collapses in this mode. One edge column takes the whole width change, down to its
// minimum when shrinking, and the other columns keep their widths.
void WindowDock::layoutWithoutAutoColumn(const GUIQuad& p_previous, int32_t p_edgeFlags) {
  float s = p_previous.width() - quad.width();
  if (p_edgeFlags & EDGE_LEFT) {
    WindowColumn* L = nullptr;
    for (const SmartReference<WindowColumn>& c : columns)
      if (!c->isHidden() && same(c->getQuad().left(), 0.0f)) {
        L = c.get();
        break;
      }
    if (L) {
      // Shrinking stops at the column's minimum, so less than the requested amount may be applied;
      // growing has no limit.
      if (s >= 0.0f) s = std::min(s, L->getQuad().width() - L->getMinWidth());
      setControlX(L, L->getQuad().left(), L->getQuad().right() - s);
      // Positions count from the dock's left edge, so a change at that edge shifts everything
      // else. If the dock grows by 50 there, s is -50, a column at 0 to 200 becomes 0 to 250 and
      // the rest move right by 50.
      for (const SmartReference<WindowColumn>& c : columns)
        if (c.get() != L && !c->isHidden()) moveControlX(c.get(), -s);
      for (const SmartReference<DockSeparator>& sp : separators) moveControlX(sp.get(), -s);
    }
  } else if ((p_edgeFlags & EDGE_RIGHT) || (p_edgeFlags == 0 && !allWindowsFixed())) {
    WindowColumn* R = nullptr;
    for (const SmartReference<WindowColumn>& c : columns) {
      if (c->isHidden()) continue;
      if (p_edgeFlags & EDGE_RIGHT) {
        // The columns still stand at their old places, so the edge column is looked for at the
        // previous width. With no edge flag, the visible column reaching furthest right is used
        // instead.
        if (same(c->getQuad().right(), p_previous.width())) {
          R = c.get();
          break;
        }
      } else if (!R || c->getQuad().right() > R->getQuad().right()) {
        R = c.get();
      }
    }
    if (R) {
      if (s >= 0.0f) s = std::min(s, R->getQuad().width() - R->getMinWidth());
      setControlX(R, R->getQuad().left(), R->getQuad().right() - s);
    }
  }
  const float height = quad.height();
  for (const SmartReference<WindowColumn>& c : columns) {
    if (c->isHidden()) continue;
    const GUIQuad& q = c->getQuad();
    setControlRect(c.get(), q.left(), q.bottom(), q.right(), q.bottom() + height);
  }
  for (const SmartReference<DockSeparator>& sp : separators) {
    const GUIQuad& q = sp->getQuad();
    setControlRect(sp.get(), q.left(), q.bottom(), q.right(), q.bottom() + height);
  }
}

// The dock does not resize itself; it asks its owner. A request that would fall below the minimum
// is cut to reach it exactly: height 300, minimum 250 and p_dy -80 ask for -50.
void WindowDock::requestHeight(float p_dy) {
  if (!onResizeRequest) return;
  const float minH = getMinHeight(0), h = quad.height();
  if (h + p_dy > minH) {
    onResizeRequest(0.0f, p_dy, false);
  } else {
    onResizeRequest(0.0f, minH - h, false);
  }
}

void WindowDock::widenColumn(WindowColumn* p_column, float p_width) {
  // Written as a negated comparison so that a NaN width is refused along with zero and negative
  // ones.
  if (!p_column || !(p_width > 0.0f)) return;
  const float left = p_column->getQuad().left();
  for (const SmartReference<WindowColumn>& c : columns)
    if (c.get() != p_column && c->getQuad().left() > left) moveControlX(c.get(), p_width);
  for (const SmartReference<DockSeparator>& s : separators)
    if (s->getQuad().left() > left) moveControlX(s.get(), p_width);
  setControlX(p_column, left, p_column->getQuad().right() + p_width);
  onResizeRequest(p_width, 0.0f, false);
}

// The auto column can give width down to its own minimum, others down to a collapsed strip. The
// result is negative when the auto column is already below that minimum, so callers test it before
// use.
float WindowDock::spareWidth(const WindowColumn* p_column) const {
  const float w = p_column->getQuad().width();
  return p_column == autoColumn() ? w - p_column->getAutoMinWidth() : w - kCollapsed;
}

float WindowDock::freeWidth() const {
  float sum = 0.0f;
  for (const SmartReference<WindowColumn>& c : columns)
    if (!c->isHidden()) sum += spareWidth(c.get());
  return sum;
}

// A column starting within 3 units of the dock's left edge counts as left even when there is no
// auto column.
bool WindowDock::onLeftSide(const WindowColumn* p_column) const {
  const WindowColumn* A = autoColumn();
  const float left = p_column->getQuad().left();
  return left <= 3.0f || (A && left < A->getQuad().left());
}

// Selects by left edge only. The upper bound is exclusive, and the lower one too unless asked
// otherwise, so a column whose own left edge is a bound stays put. Callers depend on this to avoid
// moving it twice.
void WindowDock::shiftBetween(float p_low, float p_high, float p_dx, const WindowColumn* p_except, bool p_lowInclusive) {
  auto inside = [&](float p_left) {
    return (p_lowInclusive ? p_left >= p_low - kEpsilon : p_left > p_low + kEpsilon) && p_left < p_high - kEpsilon;
  };
  for (const SmartReference<WindowColumn>& c : columns)
    if (c.get() != p_except && inside(c->getQuad().left())) moveControlX(c.get(), p_dx);
  for (const SmartReference<DockSeparator>& s : separators)
    if (inside(s->getQuad().left())) moveControlX(s.get(), p_dx);
}

// Hands the freed width to the auto column, so the dock keeps its size. Example with strips of 20:
// column 0 to 200, separator at 200, auto column 204 to 600. The separator goes to 20, the auto
// column becomes 24 to 600 and the column 0 to 20.
void WindowDock::collapseColumn(WindowColumn* p_column) {
  WindowColumn* A = autoColumn();
  if (!A || !p_column || p_column == A || p_column->isCollapsed()) return;
  const GUIQuad q = p_column->getQuad();
  const float w = q.width() - kCollapsed;
  if (onLeftSide(p_column)) {
    // This comes before the auto column moves, because its current left edge bounds the range.
    shiftBetween(q.left(), A->getQuad().left(), -w, A, false);
    setControlX(A, A->getQuad().left() - w, A->getQuad().right());
    p_column->collapse(true);
    setControlX(p_column, q.left(), q.left() + kCollapsed);
  } else {
    shiftBetween(A->getQuad().left(), q.left(), w, A, false);
    setControlX(A, A->getQuad().left(), A->getQuad().right() + w);
    p_column->collapse(false);
    setControlX(p_column, q.left() + w, q.left() + w + kCollapsed);
  }
}

// Finds the extra width g in a fixed order: the auto column's spare width, then collapsing columns
// on the far side of it, then on the column's own side. If all visible columns together cannot
// free the column's minimum, it stays collapsed.
void WindowDock::expandColumn(WindowColumn* p_column) {
  WindowColumn* A = autoColumn();
  if (!A || !p_column || !p_column->isCollapsed()) return;
  const float free = freeWidth();
  if (free < p_column->getMinWidth()) return;
  // Only the difference from the strip is needed: an expand width of 220 with a strip of 20 asks
  // for 200, or less if less is free.
  const float g = std::min(free, p_column->getExpandWidth() - kCollapsed);
  const float sep = m_separatorThickness;
  auto aLeft = [A] { return A->getQuad().left(); };
  auto aRight = [A] { return A->getQuad().right(); };
  if (!onLeftSide(p_column)) {
    const float oldRight = aRight();
    float e = g;
    const float u = spareWidth(A);
    if (u > 0.0f) {
      const float t = std::min(u, g);
      setControlX(A, aLeft(), aRight() - t);
      e = g - t;
    }
    if (e > 0.0f) {
      const float F = collapseColumnsLeft(aLeft() - sep, e);
      if (F > 0.0f) {
        // The far side moved left by F, so the auto column's left edge follows by F. Its right
        // edge ends up only min(F, e) further left, which leaves any surplus with the auto column.
        setControlX(A, aLeft(), aRight() + std::max(0.0f, F - e));
        moveControlX(A, -F);
      }
      e -= F;
    }
    if (e > 0.0f) {
      // Starts from the auto column's right edge before it was pulled in, since the columns there
      // have not moved yet. The column being expanded is still a strip, so the pass steps over it.
      const float F = collapseColumnsRight(oldRight + sep, e);
      setControlX(A, aLeft(), aRight() + (F - e));
    }
    shiftBetween(aLeft(), p_column->getQuad().left(), -g, p_column, false);
    p_column->expand();
    setControlX(p_column, p_column->getQuad().left() - g, p_column->getQuad().right());
  } else {
    const float oldLeft = aLeft();
    float f = g;
    const float spare = spareWidth(A);
    if (spare > 0.0f) {
      const float t = std::min(spare, g);
      setControlX(A, aLeft() + t, aRight());
      f = g - t;
    }
    if (f > 0.0f) {
      const float F = collapseColumnsRight(aRight() + sep, f);
      if (F > 0.0f) {
        // Mirror of the other branch: the right edge goes out by F in total and the left edge by
        // at most f.
        setControlX(A, aLeft(), aRight() + std::max(0.0f, F - f));
        moveControlX(A, std::min(F, f));
      }
      f -= F;
    }
    if (f > 0.0f) {
      const float F = collapseColumnsLeft(oldLeft - sep, f);
      setControlX(A, aLeft() + (f - F), aRight());
    }
    // The lower bound is inclusive here because the separator next to the column starts exactly at
    // the column's right edge and has to move with the rest.
    shiftBetween(p_column->getQuad().right(), aLeft(), g, p_column, true);
    p_column->expand();
    setControlX(p_column, p_column->getQuad().left(), p_column->getQuad().right() + g);
  }
}

// Collapses columns one by one, walking right from p_x, until p_need is covered or the columns run
// out, and returns the width freed. Whole columns collapse, so that can exceed the need: needing
// 50 from a column of 200 with a strip of 20 frees 180. The auto column is not resized here; the
// caller must give it the surplus.
float WindowDock::collapseColumnsRight(float p_x, float p_need) {
  WindowColumn* A = autoColumn();
  WindowColumn* S = columnAt(p_x, 0.0f);
  float freed = 0.0f;
  std::vector<const WindowColumn*> seen;
  while (S && p_need > 0.0f) {
    seen.push_back(S);
    const GUIQuad q = S->getQuad();
    const float d = q.width() - kCollapsed;
    // Columns that are already strips have nothing to give and are stepped over, as is the auto
    // column.
    if (d > 0.0f && S != A) {
      S->collapse(false);
      setControlX(S, q.left() + d, q.right());
      // The upper bound is the strip's new left edge, so the strip itself stays while all between
      // it and the auto column moves up against it.
      if (A) shiftBetween(A->getQuad().left(), q.left() + d, d, A, false);
      freed += d;
      p_need -= d;
    }
    if (same(S->getQuad().right(), quad.width())) break;
    // The walk continues from the outer edge, which collapsing does not move.
    S = columnAt(S->getQuad().right() + m_separatorThickness, 0.0f);
    if (S && std::find(seen.begin(), seen.end(), S) != seen.end()) break;
  }
  return freed;
}

// Mirror of collapseColumnsRight: strips keep their left edge and what lies between them and the
// auto column moves left. The auto column's left edge is again up to the caller.
float WindowDock::collapseColumnsLeft(float p_x, float p_need) {
  WindowColumn* A = autoColumn();
  WindowColumn* S = columnAt(p_x, 0.0f);
  float freed = 0.0f;
  std::vector<const WindowColumn*> seen;
  while (S && p_need > 0.0f) {
    seen.push_back(S);
    const GUIQuad q = S->getQuad();
    const float d = q.width() - kCollapsed;
    if (d > 0.0f && S != A) {
      S->collapse(true);
      setControlX(S, q.left(), q.left() + kCollapsed);
      if (A) shiftBetween(q.left(), A->getQuad().left(), -d, A, false);
      freed += d;
      p_need -= d;
    }
    if (same(S->getQuad().left(), 0.0f)) break;
    S = columnAt(S->getQuad().left() - m_separatorThickness, 0.0f);
    if (S && std::find(seen.begin(), seen.end(), S) != seen.end()) break;
  }
  return freed;
}

// Needs the column's old quad, so it has to run before the column is detached or given another
// place. With an auto column the dock keeps its size; without one the dock asks to become
// narrower.
void WindowDock::closeGap(WindowColumn* p_column) {
  if (autoColumn()) {
    closeGapAroundAuto(p_column);
  } else {
    closeGapFree(p_column);
  }
}

void WindowDock::closeGapAroundAuto(WindowColumn* p_column) {
  WindowColumn* A = autoColumn();
  const GUIQuad q = p_column->getQuad();
  const float W = q.width() + m_separatorThickness;
  auto separatorAtLeft = [this](float p_left) -> DockSeparator* {
    for (const SmartReference<DockSeparator>& s : separators)
      if (same(s->getQuad().left(), p_left)) return s.get();
    return nullptr;
  };
  if (q.left() < A->getQuad().left()) {
    removeSeparator(separatorAtLeft(q.right()));
    const float aLeft = A->getQuad().left(), aRight = A->getQuad().right();
    for (const SmartReference<WindowColumn>& c : columns) {
      const float l = c->getQuad().left();
      // The inclusive upper bound lets the auto column move too; its right edge is put back below.
      // Closing 0 to 200 with a gap of 4 before an auto column at 204 to 600 moves it to 0 to 396,
      // then stretches it to 0 to 600.
      if (c.get() != p_column && l > q.left() + kEpsilon && l <= aLeft + kEpsilon) moveControlX(c.get(), -W);
    }
    setControlX(A, A->getQuad().left(), aRight);
    for (const SmartReference<DockSeparator>& s : separators) {
      const float l = s->getQuad().left();
      if (l > q.left() + kEpsilon && l <= aLeft + kEpsilon) moveControlX(s.get(), -W);
    }
  } else {
    removeSeparator(separatorAtLeft(q.left() - m_separatorThickness));
    const float aLeft = A->getQuad().left();
    for (const SmartReference<WindowColumn>& c : columns) {
      const float l = c->getQuad().left();
      if (c.get() != p_column && l > aLeft + kEpsilon && l < q.left() - kEpsilon) moveControlX(c.get(), W);
    }
    // On this side the auto column's left edge stands still and its right edge grows by the closed
    // column plus one gap.
    setControlX(A, aLeft, A->getQuad().right() + W);
    for (const SmartReference<DockSeparator>& s : separators) {
      const float l = s->getQuad().left();
      if (l > aLeft + kEpsilon && l < q.left() - kEpsilon) moveControlX(s.get(), W);
    }
  }
}

void WindowDock::closeGapFree(WindowColumn* p_column) {
  const GUIQuad q = p_column->getQuad();
  const float W = q.width() + m_separatorThickness;
  // A column at the right edge loses the separator on its left and nobody moves; any other loses
  // the one on its right and all columns beyond it close up.
  if (same(q.right(), quad.width())) {
    for (const SmartReference<DockSeparator>& s : separators)
      if (same(s->getQuad().right(), q.left())) {
        removeSeparator(s.get());
        // Removal changes the list being walked, so the loop must stop here.
        break;
      }
  } else {
    for (const SmartReference<DockSeparator>& s : separators)
      if (same(s->getQuad().left(), q.right())) {
        removeSeparator(s.get());
        break;
      }
    for (const SmartReference<WindowColumn>& c : columns)
      if (c.get() != p_column && !c->isHidden() && c->getQuad().left() > q.left() + kEpsilon) moveControlX(c.get(), -W);
    for (const SmartReference<DockSeparator>& s : separators)
      if (s->getQuad().left() > q.right() + m_separatorThickness + kEpsilon) moveControlX(s.get(), -W);
  }
  // With columns at 0 to 200 and 204 to 500, closing the first moves the second to 0 to 296 and
  // asks for 204 less, which fits exactly.
  requestGrowthKeepingColumns(-W, 0.0f, same(q.left(), 0.0f));
}

void WindowDock::requestGrowthKeepingColumns(float p_dx, float p_dy, bool p_growLeft) {
  if (!onResizeRequest) return;
  // The columns already stand where the new width wants them: the frame's relayout must not
  // narrow or widen an edge column a second time.
  std::vector<std::pair<Control*, std::pair<float, float>>> extents;
  // These are plain pointers, so the resize callback must not destroy columns or separators before
  // it returns.
  for (const SmartReference<WindowColumn>& c : columns) extents.push_back({c.get(), {c->getQuad().left(), c->getQuad().right()}});
  for (const SmartReference<DockSeparator>& s : separators) extents.push_back({s.get(), {s->getQuad().left(), s->getQuad().right()}});
  onResizeRequest(p_dx, p_dy, p_growLeft);
  for (auto& [control, x] : extents) {
    const GUIQuad& q = control->getQuad();
    // Only the horizontal extent is put back; heights set by the relayout remain.
    if (!same(q.left(), x.first) || !same(q.right(), x.second)) setControlX(control, x.first, x.second);
  }
}

// Acts only when a single stack is left in the whole dock. It hides the buttons and never shows
// them again, so that is left to other code.
void WindowDock::applyOneStackRule() {
  if (columnCount(true) != 1 || rowCount() != 1 || stackCount() != 1) return;
  for (const SmartReference<WindowColumn>& c : columns) c->hideUndockButtons();
}

void WindowDock::closeColumn(WindowColumn* p_column) {
  // This usually runs from the column's own onClose callback, and detaching may drop the last
  // other reference. Without this one the column could be destroyed while its callback is still
  // running.
  SmartReference<WindowColumn> keep(p_column);
  closeGap(p_column);
  detachColumn(p_column);
  applyOneStackRule();
}

// The column stays in the list with its windows, so showWindow can bring it back later.
void WindowDock::hideColumn(WindowColumn* p_column) {
  closeGap(p_column);
  p_column->setHidden(true);
}

// True means that a column took the request, not that the window is visible: redockColumn may find
// no room and hide the column again, which is why hidden is tested once more before expanding.
bool WindowDock::showWindow(const std::string& p_name) {
  WindowColumn* holder = nullptr;
  for (const SmartReference<WindowColumn>& c : columns)
    if (c->showWindow(p_name)) {
      holder = c.get();
      break;
    }
  if (!holder) return false;
  uint32_t n = 0;
  for (const SmartReference<WindowRow>& r : holder->getRows()) n += r->countStacks(!r->isHidden());
  if (n > 0 && holder->isHidden()) {
    holder->setHidden(false);
    if (columnCount(true) == 1) {
      // The only visible column fills the dock, in height too: while it was hidden the dock's
      // relayouts passed it by, so a frame that followed its window's content to another height
      // (a window rebuilt as it is shown) would keep the column at the old one, its top below the
      // frame's or its bottom cut off.
      setControlRect(holder, 0.0f, 0.0f, quad.width(), quad.height());
    } else {
      // The neighbours closed up when the column was hidden, so its old place may be taken and it
      // has to be docked anew.
      redockColumn(holder);
    }
  }
  if (holder->isCollapsed() && !holder->isHidden()) expandColumn(holder);
  return true;
}

// Puts the column into a temporary dock of its own and docks that as if it were being dragged.
// Returns false if the column is not listed or there was no room.
bool WindowDock::redockColumn(WindowColumn* p_column) {
  if (!p_column) return false;
  SmartReference<WindowColumn> keep(p_column);
  const GUIQuad old = p_column->getQuad();
  const auto listed = std::find(columns.begin(), columns.end(), keep);
  if (listed == columns.end()) return false;
  // The index is taken before detaching, so that a failed attempt can restore the list order used
  // by columnAtIndex, captureLayout and autoColumn.
  const size_t index = static_cast<size_t>(listed - columns.begin());
  detachColumn(p_column);
  SmartReference<WindowDock> wrap(new WindowDock(scale));
  GUIQuad local;
  local.setRect(0.0f, 0.0f, old.width(), old.height());
  wrap->setQuad(local);
  wrap->attachColumn(keep);
  p_column->setQuad(local);

  // Where it goes in: the edge it touched, else the separator nearest its old place on its side
  // of the auto column (nearer to it than the dock's edge on that side).
  const float sep = m_separatorThickness, W = quad.width();
  const WindowColumn* A = autoColumn();
  auto nearest = [this](float p_to, float p_within, auto p_accept) -> const DockSeparator* {
    const DockSeparator* best = nullptr;
    float bestDistance = p_within;
    for (const SmartReference<DockSeparator>& s : separators) {
      const float distance = std::fabs(s->getQuad().left() - p_to);
      if (p_accept(s->getQuad().left()) && distance < bestDistance) {
        best = s.get();
        bestDistance = distance;
      }
    }
    return best;
  };
  float x = W - sep;
  if (old.left() >= 0.0f && old.left() <= sep) {
    x = sep;
  } else if (old.right() >= W - sep && old.right() <= W) {
    x = W - sep;
  } else if (A && old.left() <= A->getQuad().left()) {
    const float aLeft = A->getQuad().left();
    const DockSeparator* s = nearest(old.left(), old.left(), [aLeft](float p_left) { return p_left <= aLeft; });
    x = s ? s->getQuad().left() : sep;
  } else {
    const float aLeft = A ? A->getQuad().left() : 0.0f;
    const DockSeparator* s = nearest(old.right(), W - old.right(), [aLeft](float p_left) { return p_left >= aLeft; });
    if (s) x = s->getQuad().left();
  }
  if (dockDragged(wrap.get(), x, old.height())) return true;

  // No room: back in the list at its old index and place, hidden with all its windows.
  wrap->detachColumn(p_column);
  attachColumn(keep);
  // attachColumn appended the column; it is taken off the end and put back at its former index.
  columns.pop_back();
  columns.insert(columns.begin() + static_cast<std::ptrdiff_t>(std::min(index, columns.size())), keep);
  p_column->setQuad(old);
  p_column->setHidden(true);
  return false;
}

bool WindowDock::hideWindow(const std::string& p_name) {
  for (const SmartReference<WindowColumn>& c : columns) {
    if (!c->hideWindow(p_name)) continue;
    // The column stays as long as one of its rows still counts a stack; only an emptied column is
    // hidden and its gap closed.
    for (const SmartReference<WindowRow>& r : c->getRows())
      if (r->countStacks(true) > 0) return true;
    c->setHidden(true);
    // A sole column has no neighbour to take over its space, so the dock keeps its size.
    if (columns.size() > 1) closeGap(c.get());
    return true;
  }
  return false;
}

void WindowDock::onSeparatorDrag(DockSeparator* p_separator, float p_dx) {
  if (std::fabs(p_dx) < kEpsilon) return;
  const GUIQuad& q = p_separator->getQuad();
  // A separator without a visible column on both sides has nothing to trade width between, so the
  // drag is ignored.
  if (!columnAt(q.left(), q.bottom()) || !columnAt(q.right(), q.bottom())) return;
  WindowColumn* A = autoColumn();
  if (!A) {
    dragSeparatorFree(p_separator, p_dx);
  } else if (q.left() < A->getQuad().left()) {
    dragSeparatorLeftOfAuto(p_separator, p_dx);
  } else {
    dragSeparatorRightOfAuto(p_separator, p_dx);
  }
}

// One neighbour gives exactly what the other takes, so the total width stays the same. With a left
// column of 200, minimum 150, a drag of -80 is cut to -50.
void WindowDock::dragSeparatorFree(DockSeparator* p_separator, float p_dx) {
  const GUIQuad sq = p_separator->getQuad();
  WindowColumn* P = nullptr;
  WindowColumn* Q = nullptr;
  for (const SmartReference<WindowColumn>& c : columns) {
    if (c->isHidden()) continue;
    if (!P && same(c->getQuad().right(), sq.left())) P = c.get();
    if (!Q && same(c->getQuad().left(), sq.right())) Q = c.get();
  }
  if (!P || !Q) return;
  float dx = p_dx;
  if (dx < 0.0f) {
    const float room = P->getQuad().width() - P->getMinWidth();
    if (-dx > room) dx = -room;
  } else {
    dx = std::min(dx, Q->getQuad().width() - Q->getMinWidth());
  }
  setControlX(P, P->getQuad().left(), P->getQuad().right() + dx);
  setControlX(Q, Q->getQuad().left() + dx, Q->getQuad().right());
  moveControlX(p_separator, dx);
}

// Dragging right shrinks R down to its minimum and the auto column gains. Dragging left widens R,
// taking first from the auto column's spare width, then by collapsing columns left of it, then
// those between it and the separator.
void WindowDock::dragSeparatorRightOfAuto(DockSeparator* p_separator, float p_dx) {
  WindowColumn* A = autoColumn();
  WindowColumn* R = columnAt(p_separator->getQuad().right(), 0.0f);
  if (!R || R->isCollapsed()) return;
  const float sep = m_separatorThickness;
  if (p_dx > 0.0f) {
    float v = R->getQuad().width() - R->getMinWidth();
    if (v < 1.0f) return;
    v = std::min(v, p_dx);
    setControlX(R, R->getQuad().left() + v, R->getQuad().right());
    moveControlX(p_separator, v);
    // The separator has already moved, and its new left edge is the exclusive upper bound, so it
    // is not shifted a second time.
    shiftBetween(A->getQuad().left(), p_separator->getQuad().left(), v, A, false);
    setControlX(A, A->getQuad().left(), A->getQuad().right() + v);
    return;
  }
  const float sLeft = p_separator->getQuad().left();
  float sum = 0.0f;
  for (const SmartReference<WindowColumn>& c : columns) {
    if (c->isHidden() || c->getQuad().left() > sLeft) continue;
    if (c.get() == A) {
      sum += spareWidth(A);
    } else if (!c->isCollapsed()) {
      sum += c->getQuad().width() - kCollapsed;
    }
  }
  // The drag is capped by what lies left of the separator, so the collapse passes need not touch
  // R. With 60 spare in the auto column and 180 in another column, a drag of -300 becomes 240: 60
  // from the first, 180 from the second.
  const float a = std::min(-p_dx, sum);
  if (a <= 0.0f) return;
  const float oldLeft = A->getQuad().left(), oldRight = A->getQuad().right();
  const float spare = spareWidth(A);
  const float t = spare > 0.0f ? std::min(a, spare) : 0.0f;
  setControlX(A, A->getQuad().left(), A->getQuad().right() - t);
  const float d = a - t;
  float e = 0.0f;
  if (d > 0.0f) {
    const float F = collapseColumnsLeft(A->getQuad().left() - sep, d);
    setControlX(A, A->getQuad().left(), A->getQuad().right() + std::max(0.0f, F - d));
    if (std::min(F, d) > 0.0f) moveControlX(A, -F);
    e = d - F;
  }
  if (e > 0.0f) {
    const float F = collapseColumnsRight(oldRight + sep, e);
    // The auto column gets back whatever a whole collapsed column freed beyond the need.
    if (F > e) setControlX(A, A->getQuad().left(), A->getQuad().right() + (F - e));
  }
  shiftBetween(oldLeft, sLeft, -a, A, false);
  setControlX(R, R->getQuad().left() - a, R->getQuad().right());
  moveControlX(p_separator, -a);
}

// Mirror of dragSeparatorRightOfAuto: L is the column being resized, and when it grows, columns
// right of the auto column collapse before those between it and the separator.
void WindowDock::dragSeparatorLeftOfAuto(DockSeparator* p_separator, float p_dx) {
  WindowColumn* A = autoColumn();
  WindowColumn* L = columnAt(p_separator->getQuad().left() - 1.0f, 0.0f);
  if (!L || L->isCollapsed()) return;
  const float sep = m_separatorThickness;
  if (p_dx < 0.0f) {
    const float room = L->getQuad().width() - L->getMinWidth();
    if (room < 1.0f) return;
    const float v = std::min(room, -p_dx);
    setControlX(L, L->getQuad().left(), L->getQuad().right() - v);
    moveControlX(p_separator, -v);
    shiftBetween(p_separator->getQuad().left(), A->getQuad().left(), -v, A, false);
    setControlX(A, A->getQuad().left() - v, A->getQuad().right());
    return;
  }
  const float sLeft = p_separator->getQuad().left();
  float sum = 0.0f;
  for (const SmartReference<WindowColumn>& c : columns) {
    if (c->isHidden() || c->getQuad().left() < sLeft) continue;
    if (c.get() == A) {
      sum += spareWidth(A);
    } else if (!c->isCollapsed()) {
      sum += c->getQuad().width() - kCollapsed;
    }
  }
  const float a = std::min(p_dx, sum);
  if (a <= 0.0f) return;
  const float oldLeft = A->getQuad().left();
  const float spare = spareWidth(A);
  const float w = spare > 0.0f ? std::min(a, spare) : 0.0f;
  setControlX(A, A->getQuad().left() + w, A->getQuad().right());
  const float f = a - w;
  float e = 0.0f;
  if (f > 0.0f) {
    const float F = collapseColumnsRight(A->getQuad().right() + sep, f);
    setControlX(A, A->getQuad().left(), A->getQuad().right() + std::max(0.0f, F - f));
    // The right edge goes out by F in all, to meet the columns that moved right, while the left
    // edge moves only by the width that was still needed.
    if (std::min(F, f) > 0.0f) moveControlX(A, std::min(F, f));
    e = f - F;
  }
  if (e > 0.0f) {
    const float F = collapseColumnsLeft(oldLeft - sep, e);
    setControlX(A, A->getQuad().left(), A->getQuad().right() + std::max(0.0f, F - e));
    if (std::min(F, e) > 0.0f) moveControlX(A, -(F - e));
  }
  shiftBetween(sLeft, A->getQuad().left(), a, A, false);
  setControlX(L, L->getQuad().left(), L->getQuad().right() + a);
  moveControlX(p_separator, a);
}

// Offers the collapse button on the column on the far side of the separator from the auto column,
// the only one of the two that can collapse. Leaving the handle, or hovering beside a strip,
// starts the delayed hiding.
void WindowDock::onSeparatorHandleHover(DockSeparator* p_separator, bool p_entered) {
  WindowColumn* A = autoColumn();
  if (!A) return;
  const GUIQuad& q = p_separator->getQuad();
  const bool leftOfAuto = q.left() < A->getQuad().left();
  WindowColumn* K = leftOfAuto ? columnAt(q.left() - 1.0f, 0.0f) : columnAt(q.right() + 1.0f, 0.0f);
  if (!K || K == A) return;
  if (p_entered && !K->isCollapsed()) {
    K->showCollapseButton(leftOfAuto);
  } else {
    K->hideCollapseButtonLater();
  }
}

void WindowDock::drawSelf() {
  float x = quad.left(), y = quad.bottom();
  if (parent) Control::toRoot(parent, x, y);
  // The scissor takes root coordinates as unsigned values; negatives are raised to 0 first because
  // converting a negative float to unsigned is undefined. It stays pushed until drawOverlay, which
  // must follow.
  GUIDraw::pushScissor({static_cast<uint32_t>(std::max(0.0f, x)), static_cast<uint32_t>(std::max(0.0f, y)),
                        static_cast<uint32_t>(std::max(0.0f, quad.width())),
                        static_cast<uint32_t>(std::max(0.0f, quad.height()))},
                       true);
  m_scissorPushed = true;
}

// Pops the dock's scissor before drawing the highlight, so the highlight is not cut at the dock's
// edges. The flag keeps a call without a preceding drawSelf from popping someone else's scissor.
void WindowDock::drawOverlay() {
  if (m_scissorPushed) {
    m_scissorPushed = false;
    GUIDraw::popScissor();
  }
  if (dropHighlightShown) drawSkin(dropHighlightValid ? hoverValidImage.get() : hoverInvalidImage.get(), dropHighlight);
}

}  // namespace orvo
