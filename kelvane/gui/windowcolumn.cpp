/*
 * Lays out the rows of one dock column and keeps them fitted to its height while the column is
 * resized, dividers are dragged and rows are collapsed, shown, hidden or removed. Rows and
 * dividers carry rectangles in column coordinates, y pointing up from the column's bottom, and
 * neighbours are found by probing those rectangles, not by list order. Many operations first ask
 * whether the dock has an auto stack: with one, height is traded between rows; without one,
 * closing a gap asks for a new size through onGrow. Re-insertions that may fail are undone with
 * capturePlaces and restorePlaces.
 */
#include "gui/windowcolumn.h"

#include <algorithm>
#include <cmath>

#include "core/smallops.h"
#include "gui/guidraw.h"
#include "gui/windowdock.h"

namespace orvo {

namespace {

// An absolute tolerance. From 1 upwards neighbouring floats are at least this far apart, so same()
// then amounts to exact equality: edges that must match, such as a row's top and its divider's
// bottom, have to come from the same arithmetic.
constexpr float kEpsilon = 1.1920929e-7f;

bool same(float p_a, float p_b) { return std::fabs(p_a - p_b) < kEpsilon; }

// Shifts both edges and so keeps the height; setTop and setBottom move one edge and change it.
void moveY(Control* p_control, float p_dy) {
  const GUIQuad& q = p_control->getQuad();
  setControlRect(p_control, q.left(), q.bottom() + p_dy, q.right(), q.top() + p_dy);
}

void setTop(Control* p_control, float p_top) {
  const GUIQuad& q = p_control->getQuad();
  setControlRect(p_control, q.left(), q.bottom(), q.right(), p_top);
}

void setBottom(Control* p_control, float p_bottom) {
  const GUIQuad& q = p_control->getQuad();
  setControlRect(p_control, q.left(), p_bottom, q.right(), q.top());
}

GUIQuad unitRect(float p_x0, float p_y0, float p_x1, float p_y1) {
  GUIQuad q;
  q.setRect(p_x0, p_y0, p_x1, p_y1);
  return q;
}

}  // namespace

WindowColumn::CollapseButton::CollapseButton() : Button(nullptr), backgroundImage(loadControlImageSRGB("windowcolumnbg.tga")) {}

WindowColumn::CollapseButton::~CollapseButton() { backgroundImage = nullptr; }

void WindowColumn::CollapseButton::drawSelf() {
  GUIDraw::drawSkin(backgroundImage.get(), quad);
  Button::drawSelf();
}

// The button takes itself out of the column as soon as the pointer leaves it; showCollapseButton
// puts it back.
void WindowColumn::CollapseButton::setHovered(bool p_hovered) {
  hovered = p_hovered;
  if (!p_hovered && parent) {
    // Holds the button alive until this method returns, since removeChild drops the parent's
    // reference.
    SmartReference<Control> keep(this);
    parent->removeChild(SmartReference<Control>(this));
  }
}

WindowColumn::WindowColumn(float p_scale)
    : backgroundImage(loadControlImageSRGB("windowcolumnbg.tga")),
      rowDividerImage(loadControlImageSRGB("rowdivider.tga")),
      hoverValidImage(loadControlImageSRGB("hovervalid.tga")),
      hoverInvalidImage(loadControlImageSRGB("hoverinvalid.tga")),
      expandRightImage(loadControlImageClamped("columnexpandright.tga")),
      expandLeftImage(loadControlImageClamped("columnexpandleft.tga")),
      scale(p_scale),
      collapseButton(new CollapseButton),
      expandButton(new Button(nullptr)) {
  dropHighlight.setRect(0, 0, 0, 0);
  dockSeparatorImageSize(m_stackGapWidth, m_rowDividerThickness);
  collapseButton->clickCallback = [this](Button*) { onCollapse(); };
  expandButton->clickCallback = [this](Button*) { onExpand(); };
  // The expand button is a child from the start and is merely hidden, while the collapse button
  // joins the children in showCollapseButton.
  addChild(SmartReference<Control>(expandButton.get()));
  expandButton->setHidden(true);
}

// Rows, dividers and buttons are reference counted and may outlive the column, so the callbacks
// that captured this are cleared first.
WindowColumn::~WindowColumn() {
  collapseButton->clickCallback = nullptr;
  expandButton->clickCallback = nullptr;
  for (const SmartReference<WindowRow>& r : rows) {
    r->onEmptied.reset();
    r->onCollapseRequest.reset();
    r->onExpandRequest.reset();
  }
  for (const SmartReference<DockSeparator>& d : rowDividers) d->onDrag.reset();
}

WindowDock* WindowColumn::dock() const { return dynamic_cast<WindowDock*>(parent); }

// Selects the layout mode. A column that is not inside a dock answers for its own rows alone.
bool WindowColumn::dockHasAutoStack() const {
  const WindowDock* d = dock();
  return d ? d->hasAutoStack() : hasAutoStack();
}

void WindowColumn::setScale(float p_scale) {
  scale = p_scale;
  for (const SmartReference<WindowRow>& r : rows) r->setScale(p_scale);
}

// The row goes on both the list and the child tree; collapse() later undoes just the second. Its
// rectangle is left as it is, so the caller sets it in column coordinates.
void WindowColumn::addRow(SmartReference<WindowRow> p_row) {
  if (!p_row) return;
  rows.push_back(p_row);
  addChild(SmartReference<Control>(p_row.get()));
  // The callbacks capture a plain pointer: a counted reference stored inside the row itself would
  // keep the row alive for good.
  WindowRow* raw = p_row.get();
  raw->onEmptied.set([this, raw](bool p_dragging) { onRowEmptied(raw, p_dragging); });
  raw->onCollapseRequest.set([this, raw] { collapseRow(raw); });
  raw->onExpandRequest.set([this, raw] { expandRow(raw); });
}

void WindowColumn::removeRow(WindowRow* p_row) {
  removeListedChild(rows, p_row);
}

void WindowColumn::addRowDivider(SmartReference<DockSeparator> p_divider) {
  if (!p_divider) return;
  rowDividers.push_back(p_divider);
  addChild(SmartReference<Control>(p_divider.get()));
  p_divider->onDrag.set([this](DockSeparator* p_sep, float p_dy) { onRowDividerDrag(p_sep, p_dy); });
}

void WindowColumn::removeRowDivider(DockSeparator* p_divider) {
  if (!p_divider) return;
  auto it = std::find_if(rowDividers.begin(), rowDividers.end(),
                         [p_divider](const SmartReference<DockSeparator>& d) { return d.get() == p_divider; });
  if (it == rowDividers.end()) return;
  // The list may hold the last reference, so this one keeps the divider valid through both
  // removals.
  SmartReference<DockSeparator> keep = *it;
  removeChild(SmartReference<Control>(keep.get()));
  rowDividers.erase(it);
}

// Walks up from the row at the column's bottom left and puts a divider into each gap it crosses.
// Rows at 0 to 100 and 104 to 200 with a thickness of 4 get a divider at 100 to 104. Existing
// dividers are not removed, so the caller starts without any.
void WindowColumn::rebuildRowDividers() {
  WindowRow* q = rowAt(0.0f, 0.0f);
  std::vector<const WindowRow*> seen;
  while (q) {
    seen.push_back(q);
    const float y = q->getQuad().top() + m_rowDividerThickness;
    WindowRow* r = nullptr;
    for (const SmartReference<WindowRow>& row : rows) {
      const GUIQuad& rq = row->getQuad();
      // The probe lands exactly on the next row's bottom edge, hence the inclusive comparisons.
      if (!row->isHidden() && rq.left() <= 0.0f && 0.0f <= rq.right() && rq.bottom() <= y && y <= rq.top()) {
        r = row.get();
        break;
      }
    }
    // Ends at the topmost row. The search in seen also stops a walk that comes back to a row, as
    // it would with a thickness of zero, where the probe finds the same row again.
    if (!r || std::find(seen.begin(), seen.end(), r) != seen.end()) return;
    SmartReference<DockSeparator> divider(new DockSeparator(DockSeparator::HORIZONTAL, false));
    divider->setQuad(unitRect(q->getQuad().left(), q->getQuad().top(), q->getQuad().right(),
                              q->getQuad().top() + m_rowDividerThickness));
    addRowDivider(divider);
    q = r;
  }
}

// Hidden rows keep their rectangles, which may overlap visible ones, so they are skipped here.
WindowRow* WindowColumn::rowAt(float p_x, float p_y) const {
  for (const SmartReference<WindowRow>& r : rows)
    if (!r->isHidden() && r->getQuad().contains(p_x, p_y)) return r.get();
  return nullptr;
}

DockSeparator* WindowColumn::rowDividerAt(float p_x, float p_y) const {
  for (const SmartReference<DockSeparator>& d : rowDividers)
    if (d->getQuad().contains(p_x, p_y)) return d.get();
  return nullptr;
}

// Probes one divider thickness beyond the edge, so it finds a neighbour just when the gap between
// the rows matches that thickness. Null means the row is topmost or the layout is in the middle of
// a change.
WindowRow* WindowColumn::rowAbove(const WindowRow* p_row) const {
  WindowRow* r = rowAt(0.0f, p_row->getQuad().top() + m_rowDividerThickness);
  return r == p_row ? nullptr : r;
}

WindowRow* WindowColumn::rowBelow(const WindowRow* p_row) const {
  WindowRow* r = rowAt(0.0f, p_row->getQuad().bottom() - m_rowDividerThickness);
  return r == p_row ? nullptr : r;
}

// Compares rectangles because the list order need not follow the order on screen. Null when no row
// has a visible stack.
WindowRow* WindowColumn::bottomRow() const {
  WindowRow* lowest = nullptr;
  for (const SmartReference<WindowRow>& r : rows) {
    if (r->isHidden() || r->countStacks(true) == 0) continue;
    if (!lowest || r->getQuad().bottom() < lowest->getQuad().bottom()) lowest = r.get();
  }
  return lowest;
}

// Hidden rows are considered too, unlike in rowAt.
WindowRow* WindowColumn::firstAutoRow() const {
  for (const SmartReference<WindowRow>& r : rows)
    if (r->hasAutoStack()) return r.get();
  return nullptr;
}

// Visible here means having a visible stack; the row's own hidden flag is not looked at.
uint32_t WindowColumn::rowCount(bool p_visibleOnly) const {
  if (!p_visibleOnly) return static_cast<uint32_t>(rows.size());
  uint32_t n = 0;
  for (const SmartReference<WindowRow>& r : rows)
    if (r->countStacks(true) > 0) ++n;
  return n;
}

uint32_t WindowColumn::stackCount(bool p_visibleOnly) const {
  uint32_t n = 0;
  for (const SmartReference<WindowRow>& r : rows) n += (!p_visibleOnly || r->isHidden()) ? r->countStacks(false) : r->countStacks(true);
  return n;
}

float WindowColumn::getMinWidth() const {
  float m = 0.0f;
  for (const SmartReference<WindowRow>& r : rows)
    if (!r->isHidden()) m = std::max(m, r->getMinWidth());
  return m;
}

float WindowColumn::getAutoMinWidth() const {
  float m = 0.0f;
  for (const SmartReference<WindowRow>& r : rows)
    if (!r->isHidden()) m = std::max(m, r->requiredWidth());
  return m;
}

// Sums the rows met walking down from the top edge, so a row the walk can't reach adds nothing,
// then adds the thickness of the listed dividers.
float WindowColumn::getMinHeight() {
  float sum = 0.0f;
  std::vector<const WindowRow*> seen;
  for (WindowRow* r = rowAt(0.0f, quad.height()); r; r = rowBelow(r)) {
    if (std::find(seen.begin(), seen.end(), r) != seen.end()) break;
    seen.push_back(r);
    sum += r->getMinHeight();
  }
  return sum + m_rowDividerThickness * static_cast<float>(rowDividers.size());
}

// The least height with an auto stack around: rows without one count at their collapsed height,
// because shrinkWithAuto may collapse them. An auto row of minimum 64 and two other visible rows
// give 64 plus two collapsed heights plus two divider thicknesses.
float WindowColumn::getMinHeightWithAuto() {
  float sum = 0.0f;
  for (const SmartReference<WindowRow>& r : rows)
    if (!r->isHidden()) sum += r->hasAutoStack() ? r->getMinHeight() : kCollapsedRowHeight;
  const uint32_t n = rowCount(true);
  return sum + (n > 0 ? static_cast<float>(n - 1) * m_rowDividerThickness : 0.0f);
}

// Moves what starts strictly above p_bottom, hidden rows included. A row resized at its top passes
// its own bottom and itself as p_except, so that everything over it follows the moved edge.
void WindowColumn::moveRowsAndDividersAbove(float p_bottom, float p_dy, const Control* p_except, bool p_dividersInclusive) {
  for (const SmartReference<WindowRow>& r : rows)
    if (r.get() != p_except && r->getQuad().bottom() > p_bottom + kEpsilon) moveY(r.get(), p_dy);
  for (const SmartReference<DockSeparator>& d : rowDividers) {
    const float b = d->getQuad().bottom();
    if (b > p_bottom + kEpsilon || (p_dividersInclusive && same(b, p_bottom))) moveY(d.get(), p_dy);
  }
}

// Widths are set first, then the height change is shared out. quad is replaced before that because
// layoutHeight and fillFreeHeight read the new height from it, and the old one is kept for the
// difference.
void WindowColumn::setQuad(const GUIQuad& p_quad) {
  const GUIQuad previous = quad;
  quad = p_quad;
  if (rows.empty()) return;
  const float width = quad.width();
  for (const SmartReference<WindowRow>& r : rows) {
    const GUIQuad& q = r->getQuad();
    setControlRect(r.get(), q.left(), q.bottom(), q.left() + width, q.top());
  }
  for (const SmartReference<DockSeparator>& d : rowDividers) {
    const GUIQuad& q = d->getQuad();
    setControlRect(d.get(), q.left(), q.bottom(), q.left() + width, q.top());
  }
  layoutHeight(quad.height() - previous.height());
  fillFreeHeight();
  const float h = expandRightImage ? static_cast<float>(expandRightImage->desc().height) : 16.0f;
  // Rounding both halves up puts the button on a whole unit: height 101 and an icon of 16 give 51
  // - 8 = 43.
  const float y0 = std::ceil(quad.height() * 0.5f) - std::ceil(h * 0.5f);
  expandButton->setQuad(unitRect(0.0f, y0, width, y0 + h));
}

// Spreads a height change over the rows; quad already has the new height. Which rows absorb it
// depends on the sign and on whether the dock has an auto stack.
void WindowColumn::layoutHeight(float p_dH) {
  const float columnHeight = quad.height();
  WindowRow* B = bottomRow();
  const bool A = dockHasAutoStack();
  if (A && p_dH > 0.0f) {
    bool allCollapsed = true;
    for (const SmartReference<WindowRow>& r : rows)
      if (!r->isHidden() && !r->isCollapsed()) allCollapsed = false;
    // The auto row takes the whole gain. At 0 to 100 in a column growing from 200 to 250, its top
    // goes to 150 and everything above moves up by 50.
    if (WindowRow* R = firstAutoRow()) {
      const GUIQuad q = R->getQuad();
      setTop(R, q.bottom() + std::min(q.height() + p_dH, columnHeight));
      moveRowsAndDividersAbove(q.bottom(), p_dH, R, false);
      return;
    }
    // The auto stack is in another column. Whatever starts above the bottom edge moves up; an
    // expanded row standing on that edge is stretched into the gap by fillFreeHeight afterwards,
    // and collapsed rows gathered at the top stay at the top.
    if (allCollapsed || !B || !B->isCollapsed()) {
      moveRowsAndDividersAbove(0.0f, p_dH, nullptr, false);
      return;
    }
    // The bottom row is collapsed and can't take the height, so the nearest expanded row above it
    // does.
    WindowRow* E = B;
    std::vector<const WindowRow*> seen;
    while (E && E->isCollapsed()) {
      seen.push_back(E);
      E = rowAbove(E);
      if (E && std::find(seen.begin(), seen.end(), E) != seen.end()) E = nullptr;
    }
    if (!E) return;
    const GUIQuad q = E->getQuad();
    setTop(E, q.bottom() + std::min(q.height() + p_dH, columnHeight));
    moveRowsAndDividersAbove(q.bottom(), p_dH, E, false);
  } else if (A && p_dH < 0.0f) {
    shrinkWithAuto(-p_dH);
  } else if (!A && p_dH > 0.0f) {
    // The row on the bottom edge stays behind while the rest moves up; fillFreeHeight then grows
    // it into the gap.
    for (const SmartReference<WindowRow>& r : rows)
      if (r->getQuad().bottom() > kEpsilon) moveY(r.get(), p_dH);
    for (const SmartReference<DockSeparator>& d : rowDividers) moveY(d.get(), p_dH);
  } else if (!A && p_dH < 0.0f) {
    float u = -p_dH;
    WindowRow* P = nullptr;
    for (const SmartReference<WindowRow>& r : rows) {
      if (r->isHidden() || !r->getQuad().contains(0.0f, 0.0f)) continue;
      // The first visible row over the origin is taken, but a later one without a visible stack
      // replaces it.
      if (!P || r->countStacks(true) == 0) P = r.get();
    }
    std::vector<const WindowRow*> seen;
    for (WindowRow* r = P; r && u > 0.0f;) {
      seen.push_back(r);
      const GUIQuad q = r->getQuad();
      // From the bottom up, each row gives what it has above its minimum. Rows of 100 and 80 with
      // minimums of 64 asked for 50 give 36 and then 14.
      const float m = std::min(u, q.height() - r->getMinHeight());
      if (m > 0.0f) {
        setTop(r, q.top() - m);
        moveRowsAndDividersAbove(q.bottom(), -m, r, false);
        u -= m;
      }
      r = rowAbove(r);
      if (r && std::find(seen.begin(), seen.end(), r) != seen.end()) break;
    }
  }
}

// Takes p_u out of the column in order of preference: the auto row down to its minimum, then the
// expanded rows from the bottom up, then by collapsing the lowest expanded row without an auto
// stack and trying again. With an auto row of 200 and another of 100, both with minimum 64, a loss
// of 150 takes 136 from the first and 14 from the second.
void WindowColumn::shrinkWithAuto(float p_u) {
  float u = p_u;
  WindowRow* B = bottomRow();
  // Bounded by the row count, since a pass that doesn't return or break has collapsed one more
  // row.
  for (size_t attempt = 0; attempt <= rows.size() + 1; ++attempt) {
    if (WindowRow* R = firstAutoRow()) {
      // A copy, because the loop below resizes R itself and the comparisons need its old edges.
      const GUIQuad rq = R->getQuad();
      const float m = std::max(0.0f, std::min(u, rq.height() - R->getMinHeight()));
      if (m > 0.0f) {
        for (const SmartReference<WindowRow>& r : rows) {
          const GUIQuad& q = r->getQuad();
          if (q.bottom() > rq.bottom() + kEpsilon) {
            moveY(r.get(), -m);
          } else if (same(q.bottom(), rq.bottom())) {
            setTop(r.get(), q.top() - m);
          }
        }
        for (const SmartReference<DockSeparator>& d : rowDividers)
          if (d->getQuad().bottom() > rq.bottom() + kEpsilon) moveY(d.get(), -m);
        u -= m;
      }
    }
    if (u > 0.0f && B) {
      std::vector<const WindowRow*> seen;
      for (WindowRow* r = B; r;) {
        seen.push_back(r);
        if (!r->isHidden() && !r->isCollapsed()) {
          const GUIQuad q = r->getQuad();
          const float m = std::max(0.0f, std::min(u, q.height() - r->getMinHeight()));
          if (m > 0.0f) {
            moveRowsAndDividersAbove(q.bottom(), -m, r, true);
            setTop(r, q.top() - m);
            u -= m;
          }
        }
        r = rowAbove(r);
        if (r && std::find(seen.begin(), seen.end(), r) != seen.end()) break;
      }
    }
    if (u <= 0.0f) return;
    // Collapsing gives the row's height to others, and the next pass can take it from them.
    WindowRow* toCollapse = nullptr;
    std::vector<const WindowRow*> seen;
    for (WindowRow* r = bottomRow(); r;) {
      seen.push_back(r);
      if (!r->isCollapsed() && !r->hasAutoStack()) {
        toCollapse = r;
        break;
      }
      r = rowAbove(r);
      if (r && std::find(seen.begin(), seen.end(), r) != seen.end()) break;
    }
    if (!toCollapse) break;
    collapseRow(toCollapse);
    // collapseRow may return without doing anything; retrying would then change nothing.
    if (!toCollapse->isCollapsed()) break;
  }
  // What could not be absorbed pushes everything down, so the top row stays aligned with the
  // column's top and the overflow goes past the bottom.
  if (u > 0.0f) {
    for (const SmartReference<WindowRow>& r : rows) moveY(r.get(), -u);
    for (const SmartReference<DockSeparator>& d : rowDividers) moveY(d.get(), -u);
  }
}

// Gives height that no visible row or divider uses to the bottom row. It raises just that row's
// top, so the rows above must already have been moved out of the way. A collapsed bottom row is
// left alone and the gap stays.
void WindowColumn::fillFreeHeight() {
  WindowRow* L = bottomRow();
  float used = 0.0f;
  for (const SmartReference<WindowRow>& r : rows)
    if (!r->isHidden() && r->countStacks(true) > 0) used += r->getQuad().height();
  for (const SmartReference<DockSeparator>& d : rowDividers) used += d->getQuad().height();
  const float free = quad.height() - used;
  if (L && !L->isCollapsed() && free > 0.0f) setTop(L, L->getQuad().top() + free);
}

// Called with a row's top this yields the divider above it; dividerWithTop called with a row's
// bottom yields the one below. Null when no edge matches.
DockSeparator* WindowColumn::dividerWithBottom(float p_y) const {
  for (const SmartReference<DockSeparator>& d : rowDividers)
    if (same(d->getQuad().bottom(), p_y)) return d.get();
  return nullptr;
}

DockSeparator* WindowColumn::dividerWithTop(float p_y) const {
  for (const SmartReference<DockSeparator>& d : rowDividers)
    if (same(d->getQuad().top(), p_y)) return d.get();
  return nullptr;
}

// Moves the divider by taking height from the rows on the side it moves towards, nearest first,
// and giving it to the nearest expanded row on the other side. Collapsed rows in between are
// shifted whole.
void WindowColumn::onRowDividerDrag(DockSeparator* p_divider, float p_dy) {
  if (std::fabs(p_dy) < kEpsilon) return;
  const float T = p_divider->getQuad().top(), D = p_divider->getQuad().bottom();
  // The height the expanded rows from p_start onwards can give up before they reach their
  // minimums; it caps the drag.
  auto budget = [this](WindowRow* p_start, bool p_up) {
    float sum = 0.0f;
    std::vector<const WindowRow*> seen;
    for (WindowRow* r = p_start; r;) {
      seen.push_back(r);
      if (!r->isCollapsed()) sum += std::max(0.0f, r->getQuad().height() - r->getMinHeight());
      r = p_up ? rowAbove(r) : rowBelow(r);
      if (r && std::find(seen.begin(), seen.end(), r) != seen.end()) break;
    }
    return sum;
  };
  auto expandedFrom = [this](WindowRow* p_start, bool p_up) {
    std::vector<const WindowRow*> seen;
    WindowRow* g = p_start;
    while (g && g->isCollapsed()) {
      seen.push_back(g);
      g = p_up ? rowAbove(g) : rowBelow(g);
      if (g && std::find(seen.begin(), seen.end(), g) != seen.end()) g = nullptr;
    }
    return g;
  };
  if (p_dy > 0.0f) {
    const float d = std::min(p_dy, budget(rowAt(0.0f, T), true));
    // Movements under one unit are dropped, including those the cap reduced to nothing.
    if (d < 1.0f) return;
    // Without an expanded row on the far side nobody could take the height, so nothing has been
    // moved yet when this gives up.
    WindowRow* G = expandedFrom(rowAt(0.0f, D), false);
    if (!G) return;
    float remaining = d;
    std::vector<const WindowRow*> seen;
    // Rows with 10 and 30 to spare and a drag of 25: the nearest gives 10, the next gives 15, and
    // that second step also lifts the first row and the divider between them by 15, so the first
    // row's bottom ends 25 higher.
    for (WindowRow* r = rowAt(0.0f, T); r && remaining > 0.0f;) {
      seen.push_back(r);
      const GUIQuad q = r->getQuad();
      const float f = std::min(remaining, q.height() - r->getMinHeight());
      if (f > 0.0f && !r->isCollapsed()) {
        for (const SmartReference<WindowRow>& o : rows) {
          const float b = o->getQuad().bottom();
          if (o.get() != r && b > D + kEpsilon && b < q.bottom() - kEpsilon) moveY(o.get(), f);
        }
        for (const SmartReference<DockSeparator>& o : rowDividers) {
          const float b = o->getQuad().bottom();
          if (b > D + kEpsilon && b < q.bottom() - kEpsilon) moveY(o.get(), f);
        }
        setBottom(r, q.bottom() + f);
        remaining -= f;
      }
      // The probe starts from the top edge, which setBottom left in place, so the walk still finds
      // its way after a resize.
      r = rowAbove(r);
      if (r && std::find(seen.begin(), seen.end(), r) != seen.end()) break;
    }
    // The other side: everything between G and the divider rises by the full d, then G's top
    // follows. The divider itself moves last, by the same d.
    const float gBottom = G->getQuad().bottom();
    for (const SmartReference<WindowRow>& o : rows) {
      const float b = o->getQuad().bottom();
      if (o.get() != G && b > gBottom + kEpsilon && b < D - kEpsilon) moveY(o.get(), d);
    }
    for (const SmartReference<DockSeparator>& o : rowDividers) {
      const float b = o->getQuad().bottom();
      if (o.get() != p_divider && b > gBottom + kEpsilon && b < D - kEpsilon) moveY(o.get(), d);
    }
    setTop(G, G->getQuad().top() + d);
    moveY(p_divider, d);
  } else {
    // Mirror image of the upward drag: rows below shrink from their tops, and the nearest expanded
    // row above extends its bottom down.
    const float d = std::min(-p_dy, budget(rowAt(0.0f, D), false));
    if (d < 1.0f) return;
    WindowRow* E = expandedFrom(rowAt(0.0f, T), true);
    if (!E) return;
    float remaining = d;
    std::vector<const WindowRow*> seen;
    // One unit under the divider's bottom puts the probe inside the lower row, not on the shared
    // edge.
    for (WindowRow* r = rowAt(0.0f, D - 1.0f); r && remaining > 0.0f;) {
      seen.push_back(r);
      const GUIQuad q = r->getQuad();
      const float f = std::min(remaining, q.height() - r->getMinHeight());
      if (f > 0.0f && !r->isCollapsed()) {
        for (const SmartReference<WindowRow>& o : rows) {
          const float b = o->getQuad().bottom();
          if (o.get() != r && b > q.top() - kEpsilon && b < D - kEpsilon) moveY(o.get(), -f);
        }
        for (const SmartReference<DockSeparator>& o : rowDividers) {
          const float b = o->getQuad().bottom();
          if (o.get() != p_divider && b > q.top() - kEpsilon && b < D - kEpsilon) moveY(o.get(), -f);
        }
        setTop(r, q.top() - f);
        remaining -= f;
      }
      r = rowBelow(r);
      if (r && std::find(seen.begin(), seen.end(), r) != seen.end()) break;
    }
    const float eBottom = E->getQuad().bottom();
    for (const SmartReference<WindowRow>& o : rows) {
      const float b = o->getQuad().bottom();
      if (o.get() != E && b > D + kEpsilon && b < eBottom - kEpsilon) moveY(o.get(), -d);
    }
    for (const SmartReference<DockSeparator>& o : rowDividers) {
      const float b = o->getQuad().bottom();
      if (o.get() != p_divider && b > D + kEpsilon && b < eBottom - kEpsilon) moveY(o.get(), -d);
    }
    setBottom(E, eBottom - d);
    moveY(p_divider, -d);
  }
}

// Writes the rectangle as saturated 32-bit integers, so fractions are lost. expandW is stored as
// well, because a collapsed column's own width says nothing about the width to return to. Hidden
// rows are recorded too.
void WindowColumn::captureLayout(ColumnLayout& r_record) const {
  r_record.x = saturateToInt32(quad.left());
  r_record.y = saturateToInt32(quad.bottom());
  r_record.width = saturateToInt32(quad.width());
  r_record.height = saturateToInt32(quad.height());
  r_record.visible = !hidden;
  r_record.collapsed = collapsed;
  r_record.expandW = saturateToInt32(expandW);
  r_record.rows.clear();
  for (const SmartReference<WindowRow>& r : rows) {
    r_record.rows.emplace_back();
    r->captureLayout(r_record.rows.back());
  }
}

// Being listed in a stack is not enough: the stack's tab bar must also have a tab of that name,
// subject to p_visibleOnly.
bool WindowColumn::isWindowShown(const std::string& p_name, bool p_visibleOnly) const {
  for (const SmartReference<WindowRow>& r : rows)
    for (const SmartReference<WindowStack>& s : r->getStacks())
      for (const SmartReference<Window>& w : s->getWindows())
        if (w->getName() == p_name && s->tabBar->hasTab(p_name, p_visibleOnly)) return true;
  return false;
}

// True for a column without rows, as are the next three; anyWindowHidesOnClose is false there.
bool WindowColumn::allWindowsFixed() const {
  return std::all_of(rows.begin(), rows.end(), [](const SmartReference<WindowRow>& r) { return r->allWindowsFixed(); });
}
bool WindowColumn::allWindowsMovable() const {
  return std::all_of(rows.begin(), rows.end(), [](const SmartReference<WindowRow>& r) { return r->allWindowsMovable(); });
}
bool WindowColumn::allWindowsDockable() const {
  return std::all_of(rows.begin(), rows.end(), [](const SmartReference<WindowRow>& r) { return r->allWindowsDockable(); });
}
bool WindowColumn::allWindowsPinned() const {
  return std::all_of(rows.begin(), rows.end(), [](const SmartReference<WindowRow>& r) { return r->allWindowsPinned(); });
}
bool WindowColumn::anyWindowHidesOnClose() const {
  return std::any_of(rows.begin(), rows.end(), [](const SmartReference<WindowRow>& r) { return r->anyWindowHidesOnClose(); });
}

// Hidden rows are left out here, whereas the detach and root notifications below reach them as
// well.
void WindowColumn::notifyStacksHidden() {
  for (const SmartReference<WindowRow>& r : rows)
    if (!r->isHidden()) r->notifyStacksHidden();
}
void WindowColumn::notifyStacksDetach() {
  for (const SmartReference<WindowRow>& r : rows) r->notifyStacksDetach();
}
void WindowColumn::notifyStacksRoot() {
  for (const SmartReference<WindowRow>& r : rows) r->notifyStacksRoot();
}
void WindowColumn::refreshUndockButtons() {
  for (const SmartReference<WindowRow>& r : rows) r->refreshUndockButtons();
}
void WindowColumn::hideUndockButtons() {
  for (const SmartReference<WindowRow>& r : rows) r->hideUndockButtons();
}

void WindowColumn::clearDropHighlights() {
  dropHighlightShown = dropHighlightValid = false;
  for (const SmartReference<WindowRow>& r : rows) r->clearDropHover();
}

Control* WindowColumn::guiRoot() {
  // Ends at the topmost control, which is the column itself when it has no parent.
  Control* c = this;
  while (c->parentControl()) c = c->parentControl();
  return c;
}

// Takes rows and dividers out of the child tree but leaves them in the lists, so expand() can
// attach the same objects again with their state intact.
void WindowColumn::collapse(bool p_toLeft) {
  // Recorded before the column is narrowed. Call this on an expanded column: a second call would
  // overwrite the remembered width with the narrow one.
  expandW = quad.width();
  for (const SmartReference<WindowRow>& r : rows) removeChild(SmartReference<Control>(r.get()));
  for (const SmartReference<DockSeparator>& d : rowDividers) removeChild(SmartReference<Control>(d.get()));
  // The icon points the way the column will open, opposite to the way it collapsed.
  expandButton->setIcon(p_toLeft ? expandRightImage : expandLeftImage);
  expandButton->setHidden(false);
  removeChild(SmartReference<Control>(collapseButton.get()));
  collapsed = true;
}

// Restores the children and the flag; the width is up to the caller.
void WindowColumn::expand() {
  if (!collapsed) return;
  for (const SmartReference<WindowRow>& r : rows) addChild(SmartReference<Control>(r.get()));
  for (const SmartReference<DockSeparator>& d : rowDividers) addChild(SmartReference<Control>(d.get()));
  expandButton->setHidden(true);
  collapsed = false;
}

// Places the button against the chosen side edge, centred vertically like the expand button, and
// cancels a pending removal.
void WindowColumn::showCollapseButton(bool p_atRight) {
  const float W = expandRightImage ? static_cast<float>(expandRightImage->desc().width) : 16.0f;
  const float H = expandRightImage ? static_cast<float>(expandRightImage->desc().height) : 16.0f;
  const float y0 = std::ceil(quad.height() * 0.5f) - std::ceil(H * 0.5f);
  if (p_atRight) {
    collapseButton->setIcon(expandLeftImage);
    collapseButton->setQuad(unitRect(quad.width() - W, y0, quad.width(), y0 + H));
  } else {
    collapseButton->setIcon(expandRightImage);
    collapseButton->setQuad(unitRect(0.0f, y0, W, y0 + H));
  }
  addChild(SmartReference<Control>(collapseButton.get()));
  collapseButtonHidePending = false;
}

// Read back from the button's rectangle, so the answer holds for the column width at which the
// button was placed.
bool WindowColumn::isCollapseButtonAtRight() const { return collapseButton->getQuad().right() >= quad.width() - kEpsilon; }

// A requested removal waits until the button is no longer hovered, so it does not vanish under the
// pointer.
void WindowColumn::animateSelf() {
  if (collapseButtonHidePending && !collapseButton->isHovered(true))
    removeChild(SmartReference<Control>(collapseButton.get()));
}

// Keeps the bottom edge and lowers the top, for rows whose freed height goes to a row above.
void WindowColumn::collapseRowDownwards(WindowRow* p_row, float) {
  p_row->collapseStacks();
  setTop(p_row, p_row->getQuad().bottom() + kCollapsedRowHeight);
}

// Folds a row to its collapsed height and hands the difference m to other rows. Who gets it, and
// whether the row keeps its bottom or its top edge, depends on where the auto row and the other
// expanded rows are. Without an auto stack in the dock rows don't collapse.
void WindowColumn::collapseRow(WindowRow* p_row) {
  if (!p_row || p_row->isCollapsed() || !dockHasAutoStack()) return;
  const GUIQuad rq = p_row->getQuad();
  // The freed height: a row of 120 with a collapsed height of 20 would free 100.
  const float m = rq.height() - kCollapsedRowHeight;
  float d = 0.0f;
  {
    std::vector<const WindowRow*> seen;
    WindowRow* r = rowAt(0.0f, 0.0f);
    while (r && r->isCollapsed()) {
      seen.push_back(r);
      r = rowAbove(r);
      if (r && std::find(seen.begin(), seen.end(), r) != seen.end()) r = nullptr;
    }
    // The bottom of the lowest expanded row, reached by walking up over the collapsed ones. If it
    // equals this row's bottom, nothing expanded lies below.
    d = r ? r->getQuad().bottom() : 0.0f;
  }
  bool others = true;
  for (const SmartReference<WindowRow>& r : rows)
    if (r.get() != p_row && !r->isHidden() && !r->isCollapsed()) others = false;
  WindowRow* A = firstAutoRow();
  if (rows.size() >= 2 && same(rq.bottom(), d)) {
    // No other row can take the height. The row keeps its top, the rows under it move up to meet
    // it, and m units are left free at the bottom, which drawSelf paints and expandRow can use
    // again.
    if (others) {
      p_row->collapseStacks();
      setBottom(p_row, rq.bottom() + m);
      for (const SmartReference<WindowRow>& r : rows)
        if (r.get() != p_row && r->getQuad().bottom() < rq.top() - kEpsilon) moveY(r.get(), m);
      for (const SmartReference<DockSeparator>& dv : rowDividers)
        if (dv->getQuad().bottom() < rq.top() - kEpsilon) moveY(dv.get(), m);
      return;
    }
    // The auto row absorbs the height from above: whatever lies between it and this row slides
    // down by m, then its bottom edge follows.
    if (A && A != p_row) {
      const float aBottom = A->getQuad().bottom();
      for (const SmartReference<WindowRow>& r : rows) {
        const float b = r->getQuad().bottom();
        if (r.get() != A && r.get() != p_row && b > rq.bottom() + kEpsilon && b < aBottom - kEpsilon) moveY(r.get(), -m);
      }
      for (const SmartReference<DockSeparator>& dv : rowDividers) {
        const float b = dv->getQuad().bottom();
        if (b > rq.bottom() + kEpsilon && b < aBottom - kEpsilon) moveY(dv.get(), -m);
      }
      setBottom(A, aBottom - m);
    } else {
      std::vector<const WindowRow*> seen;
      for (WindowRow* r = rowAbove(p_row); r;) {
        seen.push_back(r);
        if (!r->isCollapsed()) {
          const float eBottom = r->getQuad().bottom();
          for (const SmartReference<WindowRow>& o : rows)
            if (!o->isHidden() && same(o->getQuad().bottom(), eBottom)) setBottom(o.get(), eBottom - m);
          break;
        }
        const float top = r->getQuad().top();
        moveY(r, -m);
        if (DockSeparator* above = dividerWithBottom(top)) moveY(above, -m);
        r = rowAbove(r);
        if (r && std::find(seen.begin(), seen.end(), r) != seen.end()) break;
      }
      for (const SmartReference<DockSeparator>& dv : rowDividers)
        if (same(dv->getQuad().bottom(), rq.top())) moveY(dv.get(), -m);
    }
    collapseRowDownwards(p_row, m);
    return;
  }
  // Again the auto row is higher up, but there is also an expanded row below, which is not
  // touched.
  if (A && A != p_row && rq.bottom() < A->getQuad().bottom()) {
    const float aBottom = A->getQuad().bottom();
    for (const SmartReference<WindowRow>& r : rows) {
      const float b = r->getQuad().bottom();
      if (r.get() != A && r.get() != p_row && b > rq.bottom() + kEpsilon && b < aBottom - kEpsilon) moveY(r.get(), -m);
    }
    for (const SmartReference<DockSeparator>& dv : rowDividers) {
      const float b = dv->getQuad().bottom();
      if (b > rq.bottom() + kEpsilon && b < aBottom - kEpsilon) moveY(dv.get(), -m);
    }
    setBottom(A, aBottom - m);
    collapseRowDownwards(p_row, m);
    return;
  }
  // The auto row is lower: what lies between slides up by m and its top rises by m, so this row
  // has to keep its top edge.
  if (A && A != p_row) {
    const float aBottom = A->getQuad().bottom();
    for (const SmartReference<WindowRow>& r : rows) {
      const float b = r->getQuad().bottom();
      if (r.get() != A && r.get() != p_row && b > aBottom + kEpsilon && b < rq.bottom() - kEpsilon) moveY(r.get(), m);
    }
    for (const SmartReference<DockSeparator>& dv : rowDividers) {
      const float b = dv->getQuad().bottom();
      if (b > aBottom + kEpsilon && b < rq.bottom() - kEpsilon) moveY(dv.get(), m);
    }
    setTop(A, A->getQuad().top() + m);
  } else {
    std::vector<const WindowRow*> seen;
    for (WindowRow* r = rowBelow(p_row); r;) {
      seen.push_back(r);
      const float bottom = r->getQuad().bottom();
      if (!r->isCollapsed()) {
        for (const SmartReference<WindowRow>& o : rows)
          if (!o->isHidden() && same(o->getQuad().bottom(), bottom)) setTop(o.get(), o->getQuad().top() + m);
        break;
      }
      for (const SmartReference<WindowRow>& o : rows)
        if (same(o->getQuad().bottom(), bottom)) moveY(o.get(), m);
      if (DockSeparator* below = dividerWithTop(bottom)) moveY(below, m);
      r = rowBelow(r);
      if (r && std::find(seen.begin(), seen.end(), r) != seen.end()) break;
    }
    if (DockSeparator* below = dividerWithTop(rq.bottom())) moveY(below, m);
  }
  // Top plus collapsed height is what remains: bottom + m equals the old top minus the collapsed
  // height.
  p_row->collapseStacks();
  setBottom(p_row, rq.bottom() + m);
}

// Opens a collapsed row, either into the free space under the rows or by taking height from the
// others. If its minimum exceeds all the room that could be found, the call returns with nothing
// changed.
void WindowColumn::expandRow(WindowRow* p_row) {
  if (!p_row || !dockHasAutoStack()) return;
  float lowest = quad.height();
  float spare = 0.0f;
  for (const SmartReference<WindowRow>& r : rows) {
    if (r->isHidden()) continue;
    // Ends up as the free space beneath the lowest visible row.
    lowest = std::min(lowest, r->getQuad().bottom());
    if (r->hasAutoStack()) {
      // The auto row can give down to its minimum, the other expanded rows down to their collapsed
      // height.
      spare += r->getQuad().height() - r->getMinHeight();
    } else if (!r->isCollapsed()) {
      spare += r->getQuad().height() - kCollapsedRowHeight;
    }
  }
  const uint32_t n = rowCount(true);
  const float room = spare + lowest + (n > 0 ? static_cast<float>(n - 1) : 0.0f) * m_rowDividerThickness;
  const float minHeight = p_row->getMinHeight();
  if (minHeight > room) return;
  float want = p_row->getExpandH() - kCollapsedRowHeight;
  // When the free space covers the row's minimum, a smaller height than the remembered one is
  // accepted so that no other row has to shrink.
  if (want > lowest && lowest > minHeight) want = lowest;
  const GUIQuad rq = p_row->getQuad();
  // The row takes all the free space, not just what it wants. With a collapsed height of 20, a
  // wanted gain of 100 and 150 free, it ends 170 high.
  if (want <= lowest) {
    for (const SmartReference<WindowRow>& r : rows)
      if (r.get() != p_row && r->getQuad().bottom() < rq.bottom() - kEpsilon) moveY(r.get(), -lowest);
    for (const SmartReference<DockSeparator>& d : rowDividers)
      if (d->getQuad().bottom() < rq.bottom() - kEpsilon) moveY(d.get(), -lowest);
    if (p_row->isCollapsed()) p_row->expandStacks();
    setBottom(p_row, rq.bottom() - lowest);
    return;
  }
  // Re-insert the row at its place with the height it wants; the rows around it make room.
  const float H = quad.height();
  // Looked up before the gap closes, because the search depends on this row's neighbours still
  // being in place.
  WindowRow* below = rowBelow(p_row);
  const Places before = capturePlaces();
  closeRowGap(p_row);
  // The insertion height: the column's top for a topmost row, 0 for a bottom one, otherwise just
  // above the divider thickness over the row below. That row's top is read after closeRowGap,
  // which may have moved it.
  float o = 0.0f;
  if (same(rq.top(), H)) {
    o = H;
  } else if (!same(rq.bottom(), 0.0f) && below) {
    o = below->getQuad().top() + m_rowDividerThickness;
  }
  // removeRow drops the column's references, and the row is still needed for wrapping.
  SmartReference<WindowRow> keep(p_row);
  removeRow(p_row);
  if (p_row->isCollapsed()) p_row->expandStacks();
  SmartReference<WindowDock> wrap = wrapRow(p_row, std::min(want + kCollapsedRowHeight, room));
  if (!insertDock(wrap.get(), 0.0f, o)) restorePlaces(before);
}

// The snapshot holds counted references, so a divider removed in the meantime survives and can be
// put back.
WindowColumn::Places WindowColumn::capturePlaces() const {
  Places places;
  for (const SmartReference<WindowRow>& r : rows)
    places.rows.push_back({r, r->getQuad(), r->isCollapsed(), r->getExpandH(), r->isHidden()});
  for (const SmartReference<DockSeparator>& d : rowDividers) places.dividers.push_back({d, d->getQuad()});
  return places;
}

// Brings rows, dividers, collapse states and rectangles back to the snapshot. Rows that are
// missing are added again, and dividers created since are removed.
void WindowColumn::restorePlaces(const Places& p_places) {
  for (const Places::Row& place : p_places.rows) {
    WindowRow* r = place.row.get();
    if (std::find(rows.begin(), rows.end(), place.row) != rows.end()) continue;
    // The row sits in a temporary column that could not hand it on.
    if (auto* holder = dynamic_cast<WindowColumn*>(r->parentControl())) holder->removeRow(r);
    addRow(place.row);
  }
  // Snapshot order first; rows that joined later keep their place behind it.
  std::vector<SmartReference<WindowRow>> ordered;
  for (const Places::Row& place : p_places.rows) ordered.push_back(place.row);
  for (const SmartReference<WindowRow>& r : rows)
    if (std::find(ordered.begin(), ordered.end(), r) == ordered.end()) ordered.push_back(r);
  rows = ordered;
  // Counts down because removeRowDivider erases from the list being walked.
  for (size_t i = rowDividers.size(); i-- > 0;) {
    DockSeparator* d = rowDividers[i].get();
    if (std::none_of(p_places.dividers.begin(), p_places.dividers.end(), [d](const auto& p_kept) { return p_kept.first.get() == d; }))
      removeRowDivider(d);
  }
  for (const auto& [divider, rect] : p_places.dividers) {
    if (std::find(rowDividers.begin(), rowDividers.end(), divider) == rowDividers.end()) addRowDivider(divider);
    setControlRect(divider.get(), rect.left(), rect.bottom(), rect.right(), rect.top());
  }
  for (const Places::Row& place : p_places.rows) {
    WindowRow* r = place.row.get();
    if (place.collapsed && !r->isCollapsed()) r->collapseStacks();
    if (!place.collapsed && r->isCollapsed()) r->expandStacks();
    // Written after collapseStacks or expandStacks, so the captured height and rectangle have the
    // last word over whatever those calls change.
    r->setExpandH(place.expandH);
    setControlRect(r, place.rect.left(), place.rect.bottom(), place.rect.right(), place.rect.top());
    r->setHidden(place.hidden);
  }
  // addRow and addRowDivider attach to the child tree, where a collapsed column must not have its
  // rows.
  if (collapsed) {
    for (const SmartReference<WindowRow>& r : rows) removeChild(SmartReference<Control>(r.get()));
    for (const SmartReference<DockSeparator>& d : rowDividers) removeChild(SmartReference<Control>(d.get()));
  }
}

// Packs the row into a temporary dock with one column, the form in which insertDock takes it. The
// row must already be out of this column. Its rectangle restarts at the origin, and addRow points
// its callbacks at the temporary column.
SmartReference<WindowDock> WindowColumn::wrapRow(WindowRow* p_row, float p_height) const {
  const float width = p_row->getQuad().width();
  SmartReference<WindowDock> wrap(new WindowDock(scale));
  wrap->setQuad(unitRect(0.0f, 0.0f, width, p_height));
  SmartReference<WindowColumn> column(new WindowColumn(scale));
  wrap->addColumn(column, 0.0f, width);
  setControlRect(p_row, 0.0f, 0.0f, width, p_height);
  column->addRow(SmartReference<WindowRow>(p_row));
  return wrap;
}

// Puts a row that was hidden back near its old position. Returns false if it didn't fit, with the
// former layout restored.
bool WindowColumn::reinsertRow(WindowRow* p_row, bool p_wasCollapsed) {
  if (!p_row) return false;
  SmartReference<WindowRow> keep(p_row);
  // Without room the row goes back to where it was, hidden again with all its stacks.
  Places before = capturePlaces();
  for (Places::Row& place : before.rows)
    if (place.row.get() == p_row) place.hidden = true;
  const GUIQuad rq = p_row->getQuad();
  float b = rq.bottom();
  float height = rq.height();
  // The top edge is kept as the reference: a collapsed row at 280 to 300 with a remembered height
  // of 120 gets an old bottom of 180.
  if (p_wasCollapsed) {
    height = p_row->getExpandH();
    setControlRect(p_row, 0.0f, 0.0f, rq.width(), height);
    p_row->expandStacks();
    b = rq.top() - height;
  }
  removeRow(p_row);
  const float T = m_rowDividerThickness, H = quad.height();
  // One thickness above the bottom is the default, used for a row that stood at the bottom and
  // when nothing below matches.
  float y = T;
  if (b < 0.0f || b > T) {
    // A row whose top was within one thickness of the column's top goes back to the top.
    if (b + height >= H - T && b + height <= H) {
      y = H - T;
    } else {
      // The divider nearest to the old bottom, when one lies within the row's height of it.
      const DockSeparator* best = nullptr;
      float bestDistance = height;
      for (const SmartReference<DockSeparator>& d : rowDividers) {
        const float distance = std::fabs(d->getQuad().bottom() - b);
        // The first divider may be exactly the row's height away, later ones must be strictly
        // nearer. For a row of 100 with its bottom at 150, dividers at 90 and 200 lie 60 and 50
        // away, so 200 is chosen.
        if (distance <= bestDistance && (!best || distance < bestDistance)) {
          best = d.get();
          bestDistance = distance;
        }
      }
      if (best) y = best->getQuad().bottom();
    }
  }
  SmartReference<WindowDock> wrap = wrapRow(p_row, height);
  const bool placed = dockHasAutoStack() ? insertDock(wrap.get(), m_stackGapWidth, y)
                                         : insertDockGrowing(wrap.get(), m_stackGapWidth, y);
  if (!placed) restorePlaces(before);
  return placed;
}

// Runs when a row has lost its last visible stack. A row that still owns hidden stacks stays on
// the list, hidden; one without stacks is removed. The column then hides or closes if nothing
// visible remains.
void WindowColumn::onRowEmptied(WindowRow* p_row, bool) {
  // Keeps the row usable after removeRow has dropped it.
  SmartReference<WindowRow> keep(p_row);
  WindowDock* d = dock();
  // The single row of the dock's single visible column stays in place.
  if (d && d->columnCount(true) == 1 && rows.size() == 1) return;
  bool anyVisible = false;
  for (const SmartReference<WindowRow>& r : rows)
    if (r.get() != p_row && r->countStacks(true) > 0) anyVisible = true;
  // A row that stays (hidden) keeps its rectangle through the frame's relayout for the gap.
  if (p_row->countStacks(false) > 0) p_row->setHidden(true);
  if (anyVisible) closeRowGap(p_row);
  if (p_row->countStacks(false) == 0) {
    removeRow(p_row);
    // A floating frame gives up the row's height once: closing the gap above already asked
    // for that whenever other rows remain.
    if (!anyVisible && !dockHasAutoStack())
      onGrow(0.0f, -std::max(p_row->getQuad().height() - m_rowDividerThickness, 0.0f));
  }
  // A lone stack is all the dock contains, so there is nothing to undock it from.
  if (d && d->columnCount(true) == 1 && d->rowCount() == 1 && d->stackCount() == 1 && !rows.empty())
    rows.front()->hideUndockButtons();
  if (anyVisible) return;
  // Remaining rows hold hidden stacks that may be shown again, so beside an auto stack the column
  // just hides.
  if (dockHasAutoStack() && !rows.empty()) {
    onHide();
  } else {
    onClose();
  }
}

void WindowColumn::closeRowGap(WindowRow* p_row) {
  // With an auto stack the remaining rows take over the height; without one the column gives it
  // up.
  if (dockHasAutoStack()) {
    closeRowGapAroundAuto(p_row);
  } else {
    closeRowGapFree(p_row);
  }
}

// Lets another row take over the space of p_row and one divider, without changing the column's
// height. A sole row has no neighbour to do so.
void WindowColumn::closeRowGapAroundAuto(WindowRow* p_row) {
  if (rows.size() < 2) return;
  const GUIQuad rq = p_row->getQuad();
  // One divider goes with the row. With rows at 0 to 100, 104 to 200 and 204 to 300 and T = 4,
  // closing the middle one gives d = 100, and an auto row on top gets its bottom moved from 204 to
  // 104.
  const float T = m_rowDividerThickness, d = rq.height() + T;
  WindowRow* below = nullptr;
  WindowRow* above = nullptr;
  // Matches edges directly, leaving out hidden rows, whose old rectangles could coincide with
  // these.
  for (const SmartReference<WindowRow>& r : rows) {
    if (r.get() == p_row || r->isHidden()) continue;
    if (same(r->getQuad().top() + T, rq.bottom())) below = r.get();
    if (same(r->getQuad().bottom(), rq.top() + T)) above = r.get();
  }
  WindowRow* A = nullptr;
  for (const SmartReference<WindowRow>& r : rows)
    if (r.get() != p_row && r->hasAutoStack()) A = r.get();
  // Both bounds are exclusive, so the row that is about to be resized is not also shifted.
  auto moveBetween = [this, p_row](float p_low, float p_high, float p_dy) {
    for (const SmartReference<WindowRow>& r : rows) {
      const float b = r->getQuad().bottom();
      if (r.get() != p_row && b > p_low + kEpsilon && b < p_high - kEpsilon) moveY(r.get(), p_dy);
    }
    for (const SmartReference<DockSeparator>& dv : rowDividers) {
      const float b = dv->getQuad().bottom();
      if (b > p_low + kEpsilon && b < p_high - kEpsilon) moveY(dv.get(), p_dy);
    }
  };
  // The divider that goes is found before anything moves: the moves below shift the dividers
  // beside the row, and another divider may then take its place.
  DockSeparator* dividerBelow = dividerWithTop(rq.bottom());
  DockSeparator* dividerAbove = dividerWithBottom(rq.top());
  if (A) {
    const GUIQuad aq = A->getQuad();
    const bool aAbove = aq.bottom() > rq.bottom();
    if (above == A) {
      removeRowDivider(dividerAbove);
      setBottom(A, aq.bottom() - d);
    } else if (below == A) {
      removeRowDivider(dividerBelow);
      setTop(A, aq.top() + d);
    } else if (!aAbove) {
      // The auto row isn't adjacent: the divider on its side of the gap goes, the rows between
      // slide across the gap, and the auto row fills the space they leave.
      removeRowDivider(dividerBelow);
      moveBetween(aq.bottom(), rq.bottom(), d);
      setTop(A, aq.top() + d);
    } else {
      removeRowDivider(dividerAbove);
      moveBetween(rq.bottom(), aq.bottom(), -d);
      setBottom(A, aq.bottom() - d);
    }
    return;
  }
  auto nearestExpanded = [this](WindowRow* p_start, bool p_up) {
    std::vector<const WindowRow*> seen;
    WindowRow* r = p_start;
    while (r && r->isCollapsed()) {
      seen.push_back(r);
      r = p_up ? rowAbove(r) : rowBelow(r);
      if (r && std::find(seen.begin(), seen.end(), r) != seen.end()) r = nullptr;
    }
    return r;
  };
  // The auto stack is in another column, so an expanded row takes the space instead; one below is
  // preferred to one above.
  WindowRow* B = nearestExpanded(below, false);
  WindowRow* Tr = nearestExpanded(above, true);
  if (B) {
    const float bBottom = B->getQuad().bottom();
    removeRowDivider(dividerBelow);
    moveBetween(bBottom, rq.bottom(), d);
    setTop(B, B->getQuad().top() + d);
  } else if (Tr) {
    const float tBottom = Tr->getQuad().bottom();
    removeRowDivider(dividerAbove);
    moveBetween(rq.bottom(), tBottom, -d);
    setBottom(Tr, tBottom - d);
  }
}

// The variant without an auto stack: one divider is removed, the neighbours are brought together
// and the column asks to become d lower.
void WindowColumn::closeRowGapFree(WindowRow* p_row) {
  const GUIQuad rq = p_row->getQuad();
  const float T = m_rowDividerThickness, d = rq.height() + T;
  WindowRow* above = rowAt(0.0f, rq.top() + T);
  WindowRow* below = rowAt(0.0f, rq.bottom() - T);
  if (above == p_row) above = nullptr;
  if (below == p_row) below = nullptr;
  // The divider above goes if there is a row above; a topmost row gives up the one below.
  removeRowDivider(above ? dividerWithBottom(rq.top()) : dividerWithTop(rq.bottom()));
  if (below) {
    const float bBottom = below->getQuad().bottom();
    setTop(below, below->getQuad().top() + d);
    if (above)
      for (const SmartReference<DockSeparator>& dv : rowDividers) {
        const float b = dv->getQuad().bottom();
        if (b > bBottom + kEpsilon && b < rq.bottom() - kEpsilon) moveY(dv.get(), d);
      }
  } else if (above) {
    for (const SmartReference<WindowRow>& r : rows)
      if (r.get() != p_row && r->getQuad().bottom() < rq.bottom() - kEpsilon) moveY(r.get(), d);
    for (const SmartReference<DockSeparator>& dv : rowDividers)
      if (dv->getQuad().bottom() < rq.bottom() - kEpsilon) moveY(dv.get(), d);
  }
  WindowRow* lowest = nullptr;
  for (const SmartReference<WindowRow>& r : rows)
    if (r.get() != p_row && !r->isHidden() && (!lowest || r->getQuad().bottom() < lowest->getQuad().bottom())) lowest = r.get();
  if (lowest) {
    const GUIQuad lq = lowest->getQuad();
    const float top = same(rq.bottom(), 0.0f) ? lq.top() - lq.bottom() + T : lq.height();
    setControlRect(lowest, lq.left(), 0.0f, lq.right(), top);
  }
  // Requested last, so that the relayout it causes starts from the rectangles set above.
  onGrow(0.0f, -d);
}

bool WindowColumn::showWindow(const std::string& p_name) {
  // Re-inserting a row changes the row list: walk a copy.
  const std::vector<SmartReference<WindowRow>> list = rows;
  for (const SmartReference<WindowRow>& r : list) {
    // These three are read before showWindow, which changes what is visible: n of 0 means the
    // column had nothing to show.
    const uint32_t n = rowCount(true);
    const bool wasCollapsed = r->isCollapsed();
    const bool wasHidden = r->isHidden();
    // A collapsed column lends each row it searches its remembered width.
    const GUIQuad rq = r->getQuad();
    if (collapsed) setControlRect(r.get(), rq.left(), rq.bottom(), rq.left() + expandW, rq.top());
    const bool shown = r->showWindow(p_name);
    // One visible stack can mean the row has just come back, in which case it needs its place in
    // the column again.
    if (shown && r->countStacks(true) == 1) {
      r->setHidden(false);
      if (n == 0) {
        // The only row with something to show takes the whole column.
        setControlRect(r.get(), 0.0f, 0.0f, quad.width(), quad.height());
        if (wasCollapsed) r->expandStacks();
      } else if (wasHidden) {
        reinsertRow(r.get(), wasCollapsed);
      }
    }
    // Back to the collapsed width, and out of the child tree again, since re-inserting a row
    // attaches it.
    if (collapsed) {
      const GUIQuad now = r->getQuad();
      setControlRect(r.get(), now.left(), now.bottom(), now.left() + WindowDock::kCollapsedColumnWidth, now.top());
      for (const SmartReference<WindowRow>& o : rows) removeChild(SmartReference<Control>(o.get()));
      for (const SmartReference<DockSeparator>& d : rowDividers) removeChild(SmartReference<Control>(d.get()));
    }
    if (shown) return true;
  }
  return false;
}

// Stops at the first row that hides the window. A row left without visible stacks stays on the
// list, so showWindow can bring it back.
bool WindowColumn::hideWindow(const std::string& p_name) {
  for (const SmartReference<WindowRow>& r : rows) {
    if (!r->hideWindow(p_name)) continue;
    if (r->countStacks(true) == 0) {
      bool others = false;
      for (const SmartReference<WindowRow>& o : rows)
        if (o.get() != r.get() && o->countStacks(true) > 0) others = true;
      // Hidden first: the frame's relayout for the closed gap then leaves the row's rectangle
      // alone, and the row comes back at its own height when shown again.
      r->setHidden(true);
      if (others) closeRowGap(r.get());
    }
    return true;
  }
  return false;
}

// Paints just what the rows leave uncovered: everything when the column is collapsed or has no
// visible row, or the free space beneath when the visible rows are all collapsed.
void WindowColumn::drawSelf() {
  if (collapsed) {
    GUIDraw::drawSkin(backgroundImage.get(), quad);
    return;
  }
  float lowest = 0.0f;
  bool any = false;
  for (const SmartReference<WindowRow>& r : rows) {
    if (r->isHidden()) continue;
    // An expanded row takes up the free height, so there is nothing to paint.
    if (!r->isCollapsed()) return;
    lowest = any ? std::min(lowest, r->getQuad().bottom()) : r->getQuad().bottom();
    any = true;
  }
  if (!any) {
    GUIDraw::drawSkin(backgroundImage.get(), quad);
    return;
  }
  // From column to outer coordinates. With the column's bottom at 10 and the lowest row at 200, y
  // is 210: background from 10 to 207, then a divider strip of 3 up to the row.
  const float y = quad.bottom() + lowest;
  GUIDraw::drawSkin(backgroundImage.get(), unitRect(quad.left(), quad.bottom(), quad.right(), y - 3.0f));
  GUIDraw::drawSkin(rowDividerImage.get(), unitRect(quad.left(), y - 3.0f, quad.right(), y));
}

// dropHighlight is drawn without adding the column's position, so it has to be set in the same
// coordinates as quad, not in those of the rows.
void WindowColumn::drawOverlay() {
  if (dropHighlightShown) GUIDraw::drawSkin(dropHighlightValid ? hoverValidImage.get() : hoverInvalidImage.get(), dropHighlight);
}

}  // namespace orvo
