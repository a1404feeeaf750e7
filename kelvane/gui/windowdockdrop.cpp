// Dropping another frame's dock onto a dock: the drop zones (the two edges, the separators and
// the columns' interiors), the highlight that shows where the content would land, the size and
// pinning tests that decide whether it may, and docking the dragged columns beside the auto
// column, into it beside its auto row, or into a dock without an auto column that grows its
// frame.
#include <algorithm>
#include <cmath>

#include "gui/windowdock.h"

namespace orvo {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kSqueeze = WindowRow::kSqueezeWidth;

// Edges are computed by repeated float shifts, so neighbours that should touch may differ
// slightly; an absolute tolerance of 0.0001 units still counts them as touching.
bool same(float p_a, float p_b) { return std::fabs(p_a - p_b) < 1e-4f; }

}  // namespace

void WindowDock::toDockLocal(float& r_x, float& r_y) const { Control::toLocal(this, r_x, r_y); }

// Adds the dock's own origin to reach its parent's space, and the parent converts from there.
// Without a parent, the dock's quad is taken to be in root space already.
void WindowDock::dockLocalToRoot(float& r_x, float& r_y) const {
  r_x += quad.left();
  r_y += quad.bottom();
  if (parent) Control::toRoot(parent, r_x, r_y);
}

// Rounded up so the zones stay whole units at fractional scales. With 3-unit separators at scale 1
// the result is 3, giving edge zones of 9 units and separator zones reaching 6 units to either
// side; at scale 1.25, 3.75 becomes 4 and the zones are 12 and 8.
float WindowDock::dropZoneUnit() const { return std::ceil(separatorThickness() * scale); }

bool WindowDock::isMultiRow() const {
  for (const SmartReference<WindowColumn>& c : columns)
    if (c->rowCount(true) >= 2) return true;
  return false;
}

// The dragged columns need one separator more than their own width, since they get a new gap
// towards their neighbour: a dock 200 wide with 3-unit separators needs 203.
bool WindowDock::fitsBesideAuto(WindowDock* p_dragged) const {
  return p_dragged && freeWidth() >= p_dragged->getQuad().width() + separatorThickness();
}

// Tests for the least a drop inside the auto column takes: one squeezed stack and the separator
// beside it, on top of the column's own minimum. False when there is no auto column.
bool WindowDock::autoColumnHasRoom() const {
  const WindowColumn* A = autoColumn();
  return A && A->getQuad().width() - A->getAutoMinWidth() >= kSqueeze + separatorThickness();
}

// The height of the open row under the point counts as already available, so only the excess must
// come from the column's slack. A dock 300 high over a row of 200 needs 100; a column 600 high
// with a minimum of 520 can give 80, so it is refused. With no row under the point the full
// dragged height is needed. The point is in root coordinates.
bool WindowDock::fitsInAutoColumn(int32_t p_x, int32_t p_y, WindowDock* p_dragged) const {
  WindowColumn* A = autoColumn();
  if (!A || !p_dragged) return false;
  float lx = static_cast<float>(p_x), ly = static_cast<float>(p_y);
  Control::toLocal(A, lx, ly);
  float f = 0.0f;
  for (const SmartReference<WindowRow>& r : A->getRows())
    if (!r->isHidden() && !r->isCollapsed() && r->getQuad().contains(lx, ly)) {
      f = r->getQuad().height();
      break;
    }
  const float need = p_dragged->getQuad().height() - f;
  return !(need > 0.0f && need > A->getQuad().height() - A->getMinHeight());
}

// Width a drop into the column calls for. In the auto column the dragged rows are counted side by
// side, so three rows need three squeezed widths and two separators. For another column it is the
// widening required, which is zero or negative when the dragged dock is no wider; callers rely on
// that sign.
float WindowDock::autoStackNeed(const WindowColumn* p_column, const WindowDock* p_dragged) const {
  if (p_column->hasAutoStack()) {
    const float n = static_cast<float>(p_dragged->rowCount());
    return kSqueeze * n + std::max(0.0f, n - 1.0f) * separatorThickness();
  }
  return p_dragged->getQuad().width() - p_column->getQuad().width();
}

// Expects p_x to be exactly 0, the dock's width or a separator's left edge, because the cases are
// told apart by comparing positions. The strip starts at full dock height, and the auto column may
// adjust it when the strip touches that column.
void WindowDock::placeDropHighlight(float p_x, float p_y) {
  const float sep = separatorThickness(), w = quad.width();
  GUIQuad q = GUIQuad::rect(p_x, 0.0f, p_x + sep, quad.height());
  if (same(p_x, 0.0f)) q = GUIQuad::rect(0.0f, 0.0f, sep, quad.height());
  // At the right edge the strip is moved inwards so that it stays inside the dock.
  if (same(p_x, w)) q = GUIQuad::rect(w - sep, 0.0f, w, quad.height());
  if (const WindowColumn* A = autoColumn()) {
    const GUIQuad& a = A->getQuad();
    if (same(p_x, w) && same(a.right(), w)) {
      A->edgeHighlight(q, w - sep, p_y);
    } else if (same(p_x, 0.0f) && same(a.left(), 0.0f)) {
      A->edgeHighlight(q, 0.0f, p_y);
    } else if (same(p_x + sep, a.left()) || same(p_x, a.right())) {
      A->edgeHighlight(q, p_x, p_y);
    }
  }
  // Up to here the strip is dock-local; the highlight is stored in the space of the dock's own
  // quad.
  q.translate(quad.left(), quad.bottom());
  dropHighlight = q;
}

// Takes root coordinates. Without an auto column the validity set by the caller stands, as such a
// dock grows its frame instead of finding room inside. A point in the auto column away from its
// auto row means docking within that column, so its slack decides; elsewhere, including a null
// column, the content becomes columns of its own and the dock's free width decides.
void WindowDock::setEdgeValidity(WindowColumn* p_column, float p_x, float p_y, WindowDock* p_dragged) {
  WindowColumn* A = autoColumn();
  if (!A) return;
  const int32_t x = static_cast<int32_t>(std::floor(p_x)), y = static_cast<int32_t>(std::floor(p_y));
  if (p_column == A && !A->isOverAutoRow(x, y)) {
    dropHighlightValid = autoColumnHasRoom() && fitsInAutoColumn(x, y, p_dragged) && !p_dragged->allWindowsPinned() &&
                         !p_dragged->isMultiRow();
  } else {
    dropHighlightValid = fitsBesideAuto(p_dragged);
  }
}

// Zones are tested from the most specific target outwards: dock edges, then separators, then
// column interiors, and the first match wins. dropAt uses the same order and distances so that a
// release lands where the highlight was. True means something is shown, even if the drop is not
// allowed; dropHighlightValid tells that for the strips.
bool WindowDock::hoverDrop(int32_t p_x, int32_t p_y, WindowDock* p_dragged) {
  if (!p_dragged || p_dragged == this) return false;
  float lx = static_cast<float>(p_x), ly = static_cast<float>(p_y);
  toDockLocal(lx, ly);
  const float w = quad.width(), h = quad.height();
  if (lx < 0.0f || lx > w || ly < 0.0f || ly > h) return false;
  const float g = dropZoneUnit();
  const float fx = static_cast<float>(p_x), fy = static_cast<float>(p_y);
  if (lx <= 3.0f * g || lx >= w - 3.0f * g) {
    const bool left = lx <= 3.0f * g;
    placeDropHighlight(left ? 0.0f : w, fy);
    dropHighlightShown = dropHighlightValid = true;
    setEdgeValidity(columnAt(lx, ly), fx, fy, p_dragged);
    return true;
  }
  for (const SmartReference<DockSeparator>& s : separators) {
    const GUIQuad& q = s->getQuad();
    if (lx < q.left() - 2.0f * g || lx > q.right() + 2.0f * g || ly < q.bottom() || ly > q.top()) continue;
    placeDropHighlight(q.left(), fy);
    dropHighlightShown = dropHighlightValid = true;
    if (WindowColumn* A = autoColumn()) {
      // Picks the separator edge that faces the auto column, to find out whether that column is
      // the neighbour. A separator at 200 to 203 left of an auto column starting at 203 gives 203.
      const float xs = q.left() < A->getQuad().left() ? q.right() : q.left();
      WindowColumn* K = columnAt(xs, ly);
      if (K == A) {
        float rx = xs, ry = 0.0f;
        dockLocalToRoot(rx, ry);
        setEdgeValidity(K, rx, fy, p_dragged);
      }
    }
    return true;
  }
  WindowColumn* A = autoColumn();
  // Several columns that also have several rows cannot be folded into one column, so column
  // interiors refuse them; edges and separators may still take them.
  const bool multiColumnMultiRow = p_dragged->isMultiRow() && p_dragged->columnCount(true) >= 2;
  for (const SmartReference<WindowColumn>& k : columns) {
    WindowColumn* K = k.get();
    if (K->isHidden()) continue;
    bool r = false;
    if (!A) {
      r = K->hoverDrop(p_x, p_y, p_dragged, true, true);
    } else {
      const float E = autoStackNeed(K, p_dragged);
      const float kw = K->getQuad().width();
      float free = 0.0f;
      if (kw < E || kw < p_dragged->getQuad().width())
        for (const SmartReference<WindowColumn>& c : columns)
          if (c.get() != K) free += spareWidth(c.get());
      // For an ordinary column, the other columns must be able to spare the missing width: 150
      // under a dragged 200 needs 50. If it is wide enough already, E is zero or less and the zero
      // in free passes. The auto column may also qualify by its own width.
      bool valid = free >= E || (K->hasAutoStack() && kw > E);
      if (multiColumnMultiRow) valid = false;
      r = K->hoverDrop(p_x, p_y, p_dragged, valid, false);
    }
    if (r) return true;
  }
  return false;
}

bool WindowDock::dropAt(int32_t p_x, int32_t p_y, WindowDock* p_dragged) {
  if (!p_dragged || p_dragged == this) return false;
  // Docking moves the columns out of the dragged dock, so this reference keeps the dock alive
  // until the function returns.
  SmartReference<WindowDock> keep(p_dragged);
  float lx = static_cast<float>(p_x), ly = static_cast<float>(p_y);
  toDockLocal(lx, ly);
  const float w = quad.width(), h = quad.height();
  // A release outside the dock docks nothing (the edge zones would otherwise reach past it).
  if (lx < 0.0f || lx > w || ly < 0.0f || ly > h) return false;
  const float g = dropZoneUnit();
  if (lx <= 3.0f * g) return dockDragged(p_dragged, 0.0f, ly);
  if (lx >= w - 3.0f * g) return dockDragged(p_dragged, w, ly);
  for (const SmartReference<DockSeparator>& s : separators) {
    const GUIQuad& q = s->getQuad();
    // The zone reaches past the separator itself, so the separator's right edge is handed on in
    // place of the pointer position; the docking code then finds the separator by that coordinate.
    if (lx >= q.left() - 2.0f * g && lx <= q.right() + 2.0f * g && ly >= q.bottom() && ly <= q.top())
      return dockDragged(p_dragged, q.right(), ly);
  }
  // Reached only for column interiors: pinned windows may still be docked at an edge or separator,
  // but not into another column.
  if (p_dragged->allWindowsPinned()) return false;
  if (p_dragged->columnCount(false) > 1 && p_dragged->isMultiRow()) return false;
  WindowColumn* A = autoColumn();
  const float draggedWidth = p_dragged->getQuad().width();
  // Walks a copy of the list, because a successful drop can detach and attach columns while the
  // loop is still using its entry.
  for (const SmartReference<WindowColumn>& k : std::vector<SmartReference<WindowColumn>>(columns)) {
    WindowColumn* K = k.get();
    if (K->isHidden()) continue;
    if (!A) {
      // Measured before the drop, while the column still has its old width. Dropping 300 onto a
      // column of 220 gives 80: everything to its right moves by 80, the column widens by 80, and
      // the frame is then asked for the same 80.
      const float extra = draggedWidth - K->getQuad().width();
      if (!K->dropAt(p_x, p_y, p_dragged, true)) continue;
      if (extra > 0.0f) {
        const float left = K->getQuad().left();
        for (const SmartReference<WindowColumn>& c : columns)
          if (c.get() != K && c->getQuad().left() > left) moveControlX(c.get(), extra);
        for (const SmartReference<DockSeparator>& s : separators)
          if (s->getQuad().left() > left) moveControlX(s.get(), extra);
        setControlX(K, left, K->getQuad().right() + extra);
        requestGrowthKeepingColumns(extra, 0.0f, false);
      }
      return true;
    }
    const float E = autoStackNeed(K, p_dragged);
    if (K->getQuad().width() < E) {
      float sum = 0.0f;
      for (const SmartReference<WindowColumn>& c : columns) sum += spareWidth(c.get());
      if (sum < E) continue;
    }
    // An auto column that is already wide enough takes the windows without any new room; the other
    // cases need free width for the whole dragged dock, since the column may have to be docked
    // again at a larger width.
    const bool direct = K->hasAutoStack() && K->getQuad().width() >= E;
    if (!direct && !fitsBesideAuto(p_dragged)) continue;
    if (K->dropAt(p_x, p_y, p_dragged, false)) {
      moveColumnBesideAuto(K, E);
      return true;
    }
  }
  return false;
}

bool WindowDock::dockDragged(WindowDock* p_dragged, float p_x, float p_y) {
  return autoColumn() ? dockBesideAuto(p_dragged, p_x, p_y) : dockIntoFreeDock(p_dragged, p_x, p_y);
}

// Takes a dock-local point and tries the narrowest placement first: into the auto column beside
// its auto row, and failing that as full-height columns next to the auto column. The size tests
// come before anything is moved, so a refusal on them leaves both docks as they were.
bool WindowDock::dockBesideAuto(WindowDock* p_dragged, float p_a, float p_b) {
  WindowColumn* A = autoColumn();
  if (!A || !p_dragged || p_dragged->columnCount(true) == 0) return false;
  const float sep = separatorThickness(), w = quad.width();
  WindowColumn* P = columnAt(p_a, p_b);
  float S = p_a, U = p_b;
  dockLocalToRoot(S, U);
  const int32_t iS = static_cast<int32_t>(std::floor(S)), iU = static_cast<int32_t>(std::floor(U));
  // A point in the auto column but off its auto row is refused outright when that column lacks
  // width or height, or when the dragged windows are all pinned.
  if (P == A && !A->isOverAutoRow(iS, iU) &&
      !(autoColumnHasRoom() && fitsInAutoColumn(iS, iU, p_dragged) && !p_dragged->allWindowsPinned()))
    return false;
  const GUIQuad aq = A->getQuad();
  // The 3 units of slack let a point on a separator next to the auto column count as touching it.
  if (p_a >= aq.left() - 3.0f && p_a <= aq.right() + 3.0f && p_b >= aq.bottom() && p_b <= aq.top()) {
    if (p_a <= 3.0f || p_a >= w - 3.0f) {
      float cx = static_cast<float>(iS), cy = static_cast<float>(iU);
      Control::toLocal(A, cx, cy);
      WindowRow* row = nullptr;
      for (const SmartReference<WindowRow>& r : A->getRows())
        if (!r->isHidden() && !r->hasAutoStack() && r->getQuad().contains(cx, cy)) {
          row = r.get();
          break;
        }
      // Once the row accepts an insertion here, the outcome of that attempt is final; without such
      // a row the code goes on to full-height docking.
      if (row && row->canInsertAt(iS, iU, p_dragged->getMinWidth(0) + sep, true))
        return !p_dragged->isMultiRow() && A->dropBesideAutoRow(iS, iU, p_dragged);
    } else {
      const DockSeparator* Q = nullptr;
      for (const SmartReference<DockSeparator>& s : separators)
        if (s->getQuad().contains(p_a, p_b)) {
          Q = s.get();
          break;
        }
      if (Q) {
        const GUIQuad qq = Q->getQuad();
        const float xs = qq.left() < aq.left() ? qq.right() : qq.left();
        float rx = xs, ry = 0.0f;
        dockLocalToRoot(rx, ry);
        const int32_t ixs = static_cast<int32_t>(std::floor(rx));
        if (columnAt(xs, p_b) == A && !A->isOverAutoRow(ixs, iU) &&
            !(autoColumnHasRoom() && fitsInAutoColumn(ixs, iU, p_dragged)))
          return false;
        // The point lies on the separator, so it is moved one separator width towards the auto
        // column to hit a row there: with 3-unit separators, 503 beside a column ending at 500
        // becomes 500.
        int32_t O = 0;
        bool beside = false;
        if (qq.left() >= aq.left() - sep && qq.left() < aq.left()) {
          O = iS + static_cast<int32_t>(sep);
          beside = true;
        } else if (qq.left() > aq.left() && qq.left() <= aq.right() + sep) {
          O = iS - static_cast<int32_t>(sep);
          beside = true;
        }
        // A refusal here is not final: the dragged dock may still fit as full-height columns
        // below.
        if (beside && A->dropBesideAutoRow(O, iU, p_dragged)) return true;
      }
    }
  }
  const float E = p_dragged->getQuad().width() + sep;
  if (freeWidth() < E) return false;
  // A separator to the left of the auto column was passed by its right edge, which equals the
  // column's left edge, hence the inclusive comparison.
  takeColumnsBesideAuto(p_dragged, p_a, p_a <= 3.0f || p_a <= aq.left());
  return true;
}

// Frees E = the dragged width + one separator beside the auto column (its spare width first,
// then collapsing columns on the far side, then on the near side) and moves the dragged
// columns into the gap, each with a separator towards the auto column.
void WindowDock::takeColumnsBesideAuto(WindowDock* p_dragged, float p_a, bool p_leftSide) {
  WindowColumn* A = autoColumn();
  const float sep = separatorThickness(), w = quad.width(), h = quad.height();
  const float E = p_dragged->getQuad().width() + sep;
  // The original edges are kept because the neighbours to collapse are found from them, while the
  // auto column itself shrinks and moves in the steps below.
  const float A0l = A->getQuad().left(), A0r = A->getQuad().right();
  auto aLeft = [A] { return A->getQuad().left(); };
  auto aRight = [A] { return A->getQuad().right(); };
  // Both ends are inclusive with a small slack, so a point exactly on a separator's right edge, as
  // dropAt passes it, still matches.
  auto separatorContaining = [this](float p_x) -> const DockSeparator* {
    for (const SmartReference<DockSeparator>& s : separators)
      if (s->getQuad().left() - kEpsilon <= p_x && p_x <= s->getQuad().right() + kEpsilon) return s.get();
    return nullptr;
  };
  float x = 0.0f;
  if (p_leftSide) {
    // The column that ends at the chosen separator; the new columns go right after it. It stays
    // null at the dock's edge, and the gap then starts at 0.
    const WindowColumn* u = nullptr;
    if (p_a > 3.0f)
      if (const DockSeparator* s = separatorContaining(p_a))
        for (const SmartReference<WindowColumn>& c : columns)
          if (!c->isHidden() && same(c->getQuad().right(), s->getQuad().left())) u = c.get();
    const float spare = spareWidth(A);
    // Example for a need of 203 with 120 spare: the left edge moves in by 120 and 83 remain. If
    // collapsing on the right frees 100, the auto column widens by the surplus 17 and then shifts
    // right by 83, so its left edge has moved 203 in all.
    const float t = spare > 0.0f ? std::min(E, spare) : 0.0f;
    setControlX(A, aLeft() + t, aRight());
    const float r1 = E - t;
    float r2 = r1;
    if (r1 > 0.0f) {
      const float F = collapseColumnsRight(A0r + sep, r1);
      if (F > 0.0f) {
        setControlX(A, aLeft(), aRight() + std::max(0.0f, F - r1));
        if (std::min(F, r1) > 0.0f) moveControlX(A, std::min(F, r1));
      }
      r2 = r1 - F;
    }
    if (r2 > 0.0f) {
      const float F = collapseColumnsLeft(A0l - sep, r2);
      // Surplus from collapsing on the near side goes back to the auto column; a shortfall is
      // taken out of its width.
      setControlX(A, aLeft() + (r2 - F), aRight());
    }
    const float start = u ? u->getQuad().right() + sep : 0.0f;
    const float limit = aLeft();
    // Whatever stands between the insertion point and the auto column moves right by the full
    // need, separators included, which opens the gap at start.
    for (const SmartReference<WindowColumn>& c : columns) {
      const float l = c->getQuad().left();
      if (c.get() != A && !c->isHidden() && l >= start - kEpsilon && l < limit - kEpsilon) moveControlX(c.get(), E);
    }
    for (const SmartReference<DockSeparator>& s : separators) {
      const float l = s->getQuad().left();
      if (l >= start - kEpsilon && l < limit - kEpsilon) moveControlX(s.get(), E);
    }
    x = start;
  } else {
    // Mirror of the left side: the column that begins at the chosen separator's right edge, or
    // null at the dock's right edge.
    const WindowColumn* t = nullptr;
    if (p_a < w - 3.0f)
      if (const DockSeparator* s = separatorContaining(p_a))
        for (const SmartReference<WindowColumn>& c : columns)
          if (!c->isHidden() && same(c->getQuad().left(), s->getQuad().right())) t = c.get();
    const float spare = spareWidth(A);
    const float tt = spare > 0.0f ? std::min(E, spare) : 0.0f;
    setControlX(A, aLeft(), aRight() - tt);
    const float r1 = E - tt;
    float r2 = r1;
    if (r1 > 0.0f) {
      const float F = collapseColumnsLeft(A0l - sep, r1);
      if (F > 0.0f) {
        setControlX(A, aLeft(), aRight() + std::max(0.0f, F - r1));
        // The right edge was first moved out by the surplus, so shifting by all of F leaves it
        // exactly r1 further left, with the surplus kept as width.
        if (std::min(F, r1) > 0.0f) moveControlX(A, -F);
      }
      r2 = r1 - F;
    }
    if (r2 > 0.0f) {
      const float F = collapseColumnsRight(A0r + sep, r2);
      setControlX(A, aLeft(), aRight() + (F - r2));
    }
    // Right end of the gap. In a dock 1000 wide with a dragged width of 200 and 3-unit separators,
    // the columns start at 800 and the first separator fills 797 to 800.
    const float J = t ? t->getQuad().left() - sep : w;
    const float al = aLeft();
    for (const SmartReference<WindowColumn>& c : columns) {
      const float l = c->getQuad().left();
      if (c.get() != A && !c->isHidden() && l > al + kEpsilon && l <= J + kEpsilon) moveControlX(c.get(), -E);
    }
    for (const SmartReference<DockSeparator>& s : separators) {
      const float l = s->getQuad().left();
      // The separator standing at J itself stays put, as it divides the new columns from the
      // column after them.
      if (l > al + kEpsilon && l < J - kEpsilon) moveControlX(s.get(), -E);
    }
    x = J - p_dragged->getQuad().width();
  }
  // The dragged columns from its left edge rightwards, each looked up before the one before it
  // moves away.
  WindowColumn* m = p_dragged->columnAt(0.0f, 0.0f);
  // Ends the walk if the lookup returns a column already visited, including the current one, which
  // is still attached at that moment.
  std::vector<const WindowColumn*> seen;
  while (m) {
    seen.push_back(m);
    // Holds the column between leaving one dock and entering the other.
    SmartReference<WindowColumn> column(m);
    WindowColumn* next = p_dragged->columnAt(m->getQuad().right() + sep, 0.0f);
    if (next && std::find(seen.begin(), seen.end(), next) != seen.end()) next = nullptr;
    const float mw = m->getQuad().width();
    p_dragged->detachColumn(m);
    attachColumn(column);
    // Collapsing must be carried out by the dock that now holds the column, since it has to
    // redistribute the width among its own columns.
    m->onCollapse.set([this, m] { collapseColumn(m); });
    m->onExpand.set([this, m] { expandColumn(m); });
    m->setScale(scale);
    m->setQuad(GUIQuad::rect(x, 0.0f, x + mw, h));
    SmartReference<DockSeparator> separator(new DockSeparator(DockSeparator::VERTICAL, true));
    // The separator goes on the side facing the auto column: after the column on the left side,
    // before it on the right.
    const float sx = p_leftSide ? x + mw : x - sep;
    separator->setQuad(GUIQuad::rect(sx, 0.0f, sx + sep, h));
    addSeparator(separator);
    x += mw + sep;
    m = next;
  }
  p_dragged->removeAllChildren();
  for (const SmartReference<WindowColumn>& c : columns)
    for (const SmartReference<WindowRow>& r : c->getRows()) r->refreshUndockButtons();
}

// Opens a gap of the dragged width plus one separator by shifting columns, then has the frame grow
// by the same amount, so no existing column loses width. A point that matches neither the left
// edge nor a separator appends at the right end.
bool WindowDock::dockIntoFreeDock(WindowDock* p_dragged, float p_a, float p_b) {
  if (!p_dragged || p_dragged->columnCount(true) == 0) return false;
  const float sep = separatorThickness(), w = quad.width();
  const WindowColumn* p = nullptr;
  if (p_a > 3.0f && p_a < w - 3.0f) {
    for (const SmartReference<DockSeparator>& s : separators) {
      if (!s->getQuad().contains(p_a, p_b)) continue;
      for (const SmartReference<WindowColumn>& c : columns)
        if (!c->isHidden() && same(c->getQuad().right(), s->getQuad().left())) p = c.get();
      break;
    }
  }
  const float W = p_dragged->getQuad().width() + sep;
  float x = 0.0f;
  bool after = true;
  if (p) {
    const float pl = p->getQuad().left(), pr = p->getQuad().right();
    for (const SmartReference<WindowColumn>& c : columns)
      if (!c->isHidden() && c->getQuad().left() > pl + kEpsilon) moveControlX(c.get(), W);
    // The separator directly after p starts at p's right edge and is left in place. If p ends at
    // 200 and 150 is docked with 3-unit separators, the next column moves from 203 to 356, and the
    // new one takes 203 to 353 with its separator up to 356.
    for (const SmartReference<DockSeparator>& s : separators)
      if (s->getQuad().left() > pr + kEpsilon) moveControlX(s.get(), W);
    x = pr + sep;
  } else if (p_a <= 3.0f) {
    for (const SmartReference<WindowColumn>& c : columns)
      if (!c->isHidden()) moveControlX(c.get(), W);
    for (const SmartReference<DockSeparator>& s : separators) moveControlX(s.get(), W);
  } else {
    // Appending starts one separator past the old width, so here the separators go before the
    // columns instead of after them.
    x = w + sep;
    after = false;
  }
  requestGrowthKeepingColumns(W, std::max(0.0f, p_dragged->getQuad().height() - quad.height()), false);
  // Read after the growth request, which may have made the dock taller.
  const float h = quad.height();
  // The copy is needed because detaching changes the dragged dock's own list; it also keeps the
  // columns alive during the move.
  for (const SmartReference<WindowColumn>& s : std::vector<SmartReference<WindowColumn>>(p_dragged->getColumns())) {
    WindowColumn* column = s.get();
    // Drops the callbacks of the previous dock, which would otherwise still be called for a column
    // that has left it.
    column->onCollapse.reset();
    column->onExpand.reset();
    p_dragged->detachColumn(column);
    attachColumn(s);
    column->setScale(scale);
    const float cw = column->getQuad().width();
    // A hidden column comes along without taking space; it is placed again when shown.
    if (column->isHidden()) {
      column->setQuad(GUIQuad::rect(x, 0.0f, x + cw, h));
      continue;
    }
    column->setQuad(GUIQuad::rect(x, 0.0f, x + cw, h));
    SmartReference<DockSeparator> separator(new DockSeparator(DockSeparator::VERTICAL, false));
    const float sx = after ? x + cw : x - sep;
    separator->setQuad(GUIQuad::rect(sx, 0.0f, sx + sep, h));
    addSeparator(separator);
    x += cw + sep;
  }
  p_dragged->removeAllChildren();
  for (const SmartReference<WindowColumn>& c : columns)
    for (const SmartReference<WindowRow>& r : c->getRows()) r->refreshUndockButtons();
  return true;
}

// Does nothing when the column was already wide enough or is the auto column. Otherwise the dock
// must have an auto column, as the last fallback reads its position.
void WindowDock::moveColumnBesideAuto(WindowColumn* p_column, float p_need) {
  if (!(p_need > 0.0f) || !p_column || p_column == autoColumn()) return;
  const float sep = separatorThickness(), w = quad.width(), h = quad.height();
  const GUIQuad cq = p_column->getQuad();
  // The insertion point is worked out before the gap closes: the dock's width, 0, or the left
  // neighbour's right edge, where the separator between the two begins.
  float x = 0.0f;
  if (same(cq.right(), w)) {
    x = w;
  } else if (!same(cq.left(), 0.0f)) {
    if (WindowColumn* left = columnAt(cq.left() - sep, 0.0f)) x = left->getQuad().right();
  }
  SmartReference<WindowColumn> keep(p_column);
  closeGap(p_column);
  detachColumn(p_column);
  // The windows just dropped may have raised the column's minimum above its old width. The larger
  // width is tried first, then the old one.
  const float width = std::max(p_column->getMinWidth(), cq.width());
  for (float tryWidth : {width, cq.width()}) {
    // The column is wrapped in a temporary dock so that it can go through the same path as a
    // dragged frame; after a refusal it is detached again for the next attempt.
    SmartReference<WindowDock> temporary(new WindowDock(scale));
    temporary->setQuad(GUIQuad::rect(0.0f, 0.0f, tryWidth, h));
    temporary->addColumn(keep, 0.0f, tryWidth);
    if (dockBesideAuto(temporary.get(), x, h * 0.5f)) return;
    temporary->detachColumn(p_column);
  }
  // Nothing could make room: the column goes back at its old width where its gap was closed,
  // beside the auto column, rather than being lost with its windows.
  SmartReference<WindowDock> temporary(new WindowDock(scale));
  temporary->setQuad(GUIQuad::rect(0.0f, 0.0f, cq.width(), h));
  temporary->addColumn(keep, 0.0f, cq.width());
  takeColumnsBesideAuto(temporary.get(), x, x <= 3.0f || x <= autoColumn()->getQuad().left());
}

}  // namespace orvo
