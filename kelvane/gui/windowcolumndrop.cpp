// Dropping a dragged dock into a window column: the column's drop zones (its bottom and top
// edges, its row dividers, the strip below rows packed at its top), their highlight and
// validity, new rows inserted at a height in a column that keeps its height (room taken from
// the empty space below the rows, the auto row, the other rows down to their minimum heights,
// then by collapsing rows) or in a floating column whose frame grows, drops into a row, and
// docking beside the auto row.
#include <algorithm>
#include <cmath>
#include <limits>

#include "gui/windowcolumn.h"
#include "gui/windowdock.h"

namespace orvo {

namespace {

constexpr float kEpsilon = 1e-4f;
constexpr float kCollapsedRow = WindowColumn::kCollapsedRowHeight;
constexpr float kNoLimit = 8192.0f;

void setY(Control* p_control, float p_bottom, float p_top) {
  const GUIQuad& q = p_control->getQuad();
  setControlRect(p_control, q.left(), p_bottom, q.right(), p_top);
}

void moveY(Control* p_control, float p_dy) {
  const GUIQuad& q = p_control->getQuad();
  setY(p_control, q.bottom() + p_dy, q.top() + p_dy);
}

// What a merge of dragged columns into one row takes away from the dragged dock, to put back
// when the row that was to take the merged row refuses it.
struct MergeJournal {
  struct Column {
    SmartReference<WindowColumn> column;
    GUIQuad quad;
    std::vector<SmartReference<WindowRow>> rows;
    SmartReference<WindowRow> taken;
    std::vector<SmartReference<WindowStack>> stacks;
    std::vector<GUIQuad> stackQuads;
    std::vector<std::pair<bool, bool>> stackFlags;
  };
  WindowDock* dragged = nullptr;
  std::vector<SmartReference<WindowColumn>> columnOrder;
  std::vector<Column> columns;

  // Notes the dragged dock's columns, their rows and the stacks of each bottom row, which the
  // merge takes, so that undo() can put everything back.
  void record(WindowDock* p_dragged) {
    dragged = p_dragged;
    columnOrder = p_dragged->getColumns();
    for (const SmartReference<WindowColumn>& col : p_dragged->getColumns()) {
      Column entry;
      entry.column = col;
      entry.quad = col->getQuad();
      entry.rows = col->getRows();
      entry.taken = col->bottomRow();
      if (entry.taken)
        for (WindowStack* s : entry.taken->visibleStacksInOrder()) {
          entry.stacks.push_back(SmartReference<WindowStack>(s));
          entry.stackQuads.push_back(s->getQuad());
          entry.stackFlags.push_back({s->isCompact(), s->isCollapsed()});
        }
      columns.push_back(entry);
    }
  }

  void undo(WindowRow* p_merged) {
    for (Column& c : columns) {
      for (size_t i = 0; i < c.stacks.size(); ++i) {
        if (p_merged) p_merged->removeStack(c.stacks[i].get());
        if (c.taken) c.taken->addStack(c.stacks[i]);
        c.stacks[i]->setQuad(c.stackQuads[i]);
        c.stacks[i]->setCollapsedFlags(c.stackFlags[i].first, c.stackFlags[i].second);
      }
      for (const SmartReference<WindowRow>& r : std::vector<SmartReference<WindowRow>>(c.column->getRows())) c.column->removeRow(r.get());
      for (const SmartReference<WindowRow>& r : c.rows) c.column->addRow(r);
    }
    for (const SmartReference<WindowColumn>& c : std::vector<SmartReference<WindowColumn>>(dragged->getColumns()))
      dragged->detachColumn(c.get());
    for (const SmartReference<WindowColumn>& c : columnOrder) {
      const GUIQuad q = c->getQuad();
      dragged->addColumn(c, q.left(), q.width());
      c->setQuad(q);
    }
  }
};

// The column's visible rows and dividers as they are, to put back after a refused re-insertion.
struct ColumnSnapshot {
  std::vector<std::pair<SmartReference<WindowRow>, GUIQuad>> rows;
  std::vector<std::pair<SmartReference<DockSeparator>, GUIQuad>> dividers;

  explicit ColumnSnapshot(const WindowColumn& p_column) {
    for (const SmartReference<WindowRow>& r : p_column.getRows()) rows.push_back({r, r->getQuad()});
    for (const SmartReference<DockSeparator>& d : p_column.getRowDividers()) dividers.push_back({d, d->getQuad()});
  }

  void restore(WindowColumn& r_column) const {
    for (const SmartReference<WindowRow>& r : std::vector<SmartReference<WindowRow>>(r_column.getRows())) r_column.removeRow(r.get());
    for (const SmartReference<DockSeparator>& d : std::vector<SmartReference<DockSeparator>>(r_column.getRowDividers()))
      r_column.removeRowDivider(d.get());
    for (const auto& [r, q] : rows) {
      if (WindowColumn* other = dynamic_cast<WindowColumn*>(r->parentControl())) other->removeRow(r.get());
      r_column.addRow(r);
      r->setQuad(q);
    }
    for (const auto& [d, q] : dividers) {
      r_column.addRowDivider(d);
      d->setQuad(q);
    }
  }
};

}  // namespace

void WindowColumn::toColumnLocal(float& r_x, float& r_y) const { Control::toLocal(this, r_x, r_y); }

float WindowColumn::zoneBand() const { return std::ceil(rowDividerThickness() * scale); }

float WindowColumn::lowestRowBottom(bool& r_allCollapsed) const {
  float lowest = std::numeric_limits<float>::infinity();
  r_allCollapsed = true;
  for (const SmartReference<WindowRow>& r : rows) {
    if (r->isHidden()) continue;
    lowest = std::min(lowest, r->getQuad().bottom());
    if (!r->isCollapsed()) r_allCollapsed = false;
  }
  return lowest;
}

bool WindowColumn::inFourthZone(float p_lx, float p_ly, float& r_lowest) const {
  bool allCollapsed = true;
  r_lowest = lowestRowBottom(allCollapsed);
  if (!allCollapsed) return false;
  if (std::isinf(r_lowest)) r_lowest = quad.height();
  return p_lx >= 0.0f && p_lx <= quad.width() && p_ly >= r_lowest - 6.0f && p_ly <= r_lowest;
}

float WindowColumn::freeHeight() {
  float sum = 0.0f;
  bool allCollapsed = true;
  const float lowest = lowestRowBottom(allCollapsed);
  for (const SmartReference<WindowRow>& r : rows) {
    if (r->isHidden() || r->isCollapsed()) continue;
    sum += r->getQuad().height() - (r->hasAutoStack() ? r->getMinHeight() : kCollapsedRow);
  }
  const uint32_t n = rowCount(true);
  return sum + lowest + (n > 0 ? static_cast<float>(n - 1) * rowDividerThickness() : 0.0f);
}

bool WindowColumn::canTakeNewRow(WindowDock* p_dragged) {
  if (!p_dragged || p_dragged->getColumns().empty()) return false;
  if (!hasAutoStack() && p_dragged->columnCount(true) > 1) return false;
  const uint32_t n = rowCount(true);
  const float dividers = n > 0 ? static_cast<float>(n - 1) * rowDividerThickness() : 0.0f;
  return freeHeight() - dividers >= p_dragged->getColumns().front()->getMinHeight();
}

bool WindowColumn::isOverAutoRow(int32_t p_x, int32_t p_y) const {
  float lx = static_cast<float>(p_x), ly = static_cast<float>(p_y);
  toColumnLocal(lx, ly);
  if (WindowRow* r = rowAt(lx, ly)) return r == firstAutoRow();
  return firstAutoRow() == nullptr;
}

float WindowColumn::rowHeightAt(int32_t p_x, int32_t p_y) const {
  float lx = static_cast<float>(p_x), ly = static_cast<float>(p_y);
  toColumnLocal(lx, ly);
  for (const SmartReference<WindowRow>& r : rows)
    if (!r->isHidden() && !r->isCollapsed() && r->getQuad().contains(lx, ly)) return r->getQuad().height();
  return 0.0f;
}

GUIQuad& WindowColumn::edgeHighlight(GUIQuad& r_out, float p_x, float p_y) const {
  r_out.setRect(p_x, 0.0f, p_x + stackGapWidth(), 0.0f);
  float lx = 0.0f, ly = p_y;
  toColumnLocal(lx, ly);
  for (const SmartReference<WindowRow>& r : rows) {
    const GUIQuad& q = r->getQuad();
    if (r->isHidden() || q.left() > 0.0f || q.right() < 0.0f || ly < q.bottom() || ly > q.top()) continue;
    r_out.setRect(p_x, q.bottom(), p_x + stackGapWidth(), q.top());
  }
  return r_out;
}

bool WindowColumn::rowAcceptsDockAt(int32_t p_x, int32_t p_y, WindowDock* p_dragged) {
  if (!p_dragged) return false;
  const float x = static_cast<float>(p_x), y = static_cast<float>(p_y);
  for (const SmartReference<WindowRow>& r : rows)
    if (!r->hasAutoStack() && r->getQuad().contains(x, y))
      return r->canInsertAt(p_x, p_y, p_dragged->getMinWidth(0) + stackGapWidth(), true);
  return false;
}

bool WindowColumn::hoverDrop(int32_t p_x, int32_t p_y, WindowDock* p_dragged, bool p_valid, bool p_noAuto) {
  if (collapsed || !p_dragged) return false;
  float lx = static_cast<float>(p_x), ly = static_cast<float>(p_y);
  toColumnLocal(lx, ly);
  const float band = zoneBand(), T = rowDividerThickness(), w = quad.width(), H = quad.height();
  const bool inX = lx >= 0.0f && lx <= w;
  const bool pinned = p_dragged->allWindowsPinned();
  const bool oneColumn = p_dragged->columnCount(true) == 1;
  auto show = [this](float p_bottom, float p_top) {
    dropHighlight = GUIQuad::rect(0.0f, p_bottom, quad.width(), p_top);
    dropHighlight.translate(quad.left(), quad.bottom());
    dropHighlightShown = true;
  };
  auto finish = [&](bool p_v) {
    dropHighlightValid = p_v && !pinned;
    return true;
  };
  const bool edgeValid = (canTakeNewRow(p_dragged) && p_valid) || (p_noAuto && oneColumn);
  if (inX && ly >= 0.0f && ly <= 2.0f * band) {
    show(0.0f, T);
    return finish(edgeValid);
  }
  if (inX && ly >= H - band && ly <= H) {
    show(H - T, H);
    return finish(edgeValid);
  }
  for (const SmartReference<DockSeparator>& d : rowDividers) {
    const GUIQuad& q = d->getQuad();
    if (!inX || lx < q.left() || lx > q.right() || ly < q.bottom() || ly > q.top() + 2.0f * band) continue;
    dropHighlight = q;
    dropHighlight.translate(quad.left(), quad.bottom());
    dropHighlightShown = true;
    const bool v = (canTakeNewRow(p_dragged) && p_valid && !pinned) || (p_noAuto && oneColumn);
    return finish(v);
  }
  float f = kNoLimit;
  if (!p_noAuto) {
    float lowest = 0.0f;
    if (inFourthZone(lx, ly, lowest)) {
      show(lowest - 3.0f, lowest);
      dropHighlightValid = canTakeNewRow(p_dragged) && p_valid && !pinned;
      return true;
    }
    f = freeHeight();
  }
  const bool multiRow = p_dragged->isMultiRow();
  const bool single = p_dragged->columnCount(true) < 2;
  WindowColumn* K = nullptr;
  for (const SmartReference<WindowColumn>& c : p_dragged->getColumns())
    if (!c->isHidden()) {
      K = c.get();
      break;
    }
  WindowRow* source = K ? K->bottomRow() : nullptr;
  if (!source) return false;
  for (const SmartReference<WindowRow>& r : rows)
    if (!r->isHidden() && r->hoverDrop(p_x, p_y, source, p_valid && !multiRow, single, f)) return true;
  return false;
}

// The dragged dock's columns, from the one at (0, 0) rightwards, merged into one new row: each
// column's lowest row gives its stacks at their minimum widths, side by side with a separator
// between neighbours. The columns leave the dragged dock (a MergeJournal can put them back).
WindowRow* WindowColumn::mergeDraggedColumns(WindowDock* p_dragged, float p_height) {
  const float gap = stackGapWidth();
  std::vector<WindowColumn*> chain;
  for (WindowColumn* J = p_dragged->columnAt(0.0f, 0.0f); J;) {
    chain.push_back(J);
    WindowColumn* next = nullptr;
    const float x = J->getQuad().right() + gap;
    for (const SmartReference<WindowColumn>& c : p_dragged->getColumns())
      if (!c->isHidden() && c->getQuad().left() <= x && x <= c->getQuad().right() && c->getQuad().bottom() <= 0.0f &&
          0.0f <= c->getQuad().top()) {
        next = c.get();
        break;
      }
    if (next && std::find(chain.begin(), chain.end(), next) != chain.end()) next = nullptr;
    J = next;
  }
  float width = 0.0f;
  uint32_t count = 0;
  for (WindowColumn* J : chain)
    if (WindowRow* V = J->bottomRow())
      for (WindowStack* s : V->visibleStacksInOrder()) width += s->getMinWidth(), ++count;
  if (count == 0) return nullptr;
  width += gap * static_cast<float>(count - 1);
  WindowRow* merged = new WindowRow(scale);
  merged->setQuad(GUIQuad::rect(0.0f, 0.0f, width, p_height));
  float x = 0.0f;
  for (WindowColumn* J : chain) {
    WindowRow* V = J->bottomRow();
    if (!V) continue;
    SmartReference<WindowRow> keepRow(V);
    for (WindowStack* s : V->visibleStacksInOrder()) {
      SmartReference<WindowStack> stack(s);
      if (merged->countStacks(true) > 0) {
        SmartReference<DockSeparator> separator(new DockSeparator(DockSeparator::VERTICAL, false));
        separator->setQuad(GUIQuad::rect(x, 0.0f, x + gap, p_height));
        merged->addSeparator(separator);
        x += gap;
      }
      const float w = s->getMinWidth();
      V->removeStack(s);
      merged->addStack(stack);
      s->setQuad(GUIQuad::rect(x, 0.0f, x + w, p_height));
      s->uncompact();
      x += w;
    }
    J->removeRow(V);
    p_dragged->detachColumn(J);
  }
  return merged;
}

bool WindowColumn::dropAt(int32_t p_x, int32_t p_y, WindowDock* p_dragged, bool p_noAuto) {
  if (collapsed || !p_dragged) return false;
  SmartReference<WindowDock> keepDragged(p_dragged);
  float lx = static_cast<float>(p_x), ly = static_cast<float>(p_y);
  toColumnLocal(lx, ly);
  const float band = zoneBand(), w = quad.width(), H = quad.height();
  const bool inX = lx >= 0.0f && lx <= w;
  float h = -1.0f;
  if (inX && ly >= 0.0f && ly <= 2.0f * band) {
    h = 0.0f;
  } else if (inX && ly >= H - band && ly <= H) {
    h = H;
  } else if (inX) {
    for (const SmartReference<DockSeparator>& d : rowDividers) {
      const GUIQuad& q = d->getQuad();
      if (lx >= q.left() && lx <= q.right() && ly >= q.bottom() && ly <= q.top() + 2.0f * band) {
        h = q.bottom();
        break;
      }
    }
  }
  if (h >= 0.0f) return p_noAuto ? insertDockGrowing(p_dragged, lx, h) : insertDock(p_dragged, lx, h);
  float m = kNoLimit;
  if (!p_noAuto) {
    float lowest = 0.0f;
    if (inFourthZone(lx, ly, lowest)) return insertDock(p_dragged, 0.0f, 0.0f);
    m = freeHeight();
  }
  if (p_dragged->getColumns().empty()) return false;
  // Several rows of dragged content cannot go into one row: the rows above the lowest would be
  // left behind in the closed frame.
  if (p_dragged->isMultiRow()) return false;
  WindowColumn* F = p_dragged->getColumns().front().get();
  for (const SmartReference<WindowRow>& o : std::vector<SmartReference<WindowRow>>(rows)) {
    if (o->isHidden() || !o->getQuad().contains(lx, ly)) continue;
    const float oh = o->getQuad().height();
    const bool small = !F->getRows().empty() && F->getRows().front()->getMinHeight() > oh;
    const bool single = p_dragged->columnCount(true) == 1 && F->rowCount(true) == 1;
    MergeJournal journal;
    SmartReference<WindowRow> C;
    if (m >= p_dragged->getMinHeight(0) - oh && o->canInsertAt(p_x, p_y, 0.0f, false)) {
      journal.record(p_dragged);
      C = SmartReference<WindowRow>(mergeDraggedColumns(p_dragged, p_dragged->getMinHeight(0)));
    }
    WindowRow* J = (C && C->countStacks(true) > 0) ? C.get() : (F->getRows().empty() ? nullptr : F->getRows().front().get());
    if (J && o->dropOn(p_x, p_y, J, hasAutoStack(), single, m)) {
      if (C) p_dragged->removeAllChildren();
      if (small) refitRow(o.get(), p_noAuto);
      return true;
    }
    if (C) journal.undo(C.get());
  }
  return false;
}

bool WindowColumn::dropBesideAutoRow(int32_t p_x, int32_t p_y, WindowDock* p_dragged) {
  WindowRow* A = firstAutoRow();
  if (!A || !p_dragged) return false;
  SmartReference<WindowDock> keepDragged(p_dragged);
  const float T = rowDividerThickness();
  float c = p_dragged->getMinHeight(0);
  float spare = 0.0f;
  for (const SmartReference<WindowRow>& r : rows)
    spare += r->getQuad().height() - (r.get() == A ? A->getMinHeight() : kCollapsedRow);
  float lx = static_cast<float>(p_x), ly = static_cast<float>(p_y);
  toColumnLocal(lx, ly);
  WindowRow* P = nullptr;
  for (const SmartReference<WindowRow>& r : rows)
    if (!r->isHidden() && !r->isCollapsed() && r->getQuad().contains(lx, ly)) {
      P = r.get();
      break;
    }
  if (!P || P == A || p_dragged->getMinHeight(0) - P->getQuad().height() > spare ||
      !P->canInsertAt(p_x, p_y, stackGapWidth() + WindowRow::kSqueezeWidth, false))
    return false;
  if (p_dragged->isMultiRow()) return false;
  MergeJournal journal;
  journal.record(p_dragged);
  SmartReference<WindowRow> G(mergeDraggedColumns(p_dragged, c));
  if (!G || !P->dropOn(p_x, p_y, G.get(), hasAutoStack(), true, spare)) {
    if (G) journal.undo(G.get());
    return false;
  }
  p_dragged->removeAllChildren();
  c = c - P->getQuad().height() - T;
  if (c > 0.0f) {
    const GUIQuad aq = A->getQuad();
    const GUIQuad pq = P->getQuad();
    c = std::min(c, aq.height() - A->getMinHeight());
    if (c > 0.0f) {
      if (aq.bottom() > pq.bottom()) {
        moveRowsAndDividersBetween(pq.bottom(), aq.bottom(), c, A);
        setY(A, aq.bottom() + c, aq.top());
      } else {
        moveRowsAndDividersBetween(aq.bottom(), pq.bottom(), -c, A);
        setY(A, aq.bottom(), aq.top() - c);
      }
      WindowRow* below = rowBelow(P);
      const float bottom = below ? below->getQuad().top() + T : 0.0f;
      setY(P, bottom, bottom + pq.height() + c);
    }
  }
  return true;
}

void WindowColumn::moveRowsAndDividersBetween(float p_low, float p_high, float p_dy, const Control* p_except) {
  for (const SmartReference<WindowRow>& r : rows) {
    const float b = r->getQuad().bottom();
    if (r.get() != p_except && b > p_low + kEpsilon && b < p_high - kEpsilon) moveY(r.get(), p_dy);
  }
  for (const SmartReference<DockSeparator>& d : rowDividers) {
    const float b = d->getQuad().bottom();
    if (b > p_low + kEpsilon && b < p_high - kEpsilon) moveY(d.get(), p_dy);
  }
}

// New heights for the rows (top down) that free d units at index p_at: the empty space below
// the rows first, then the auto row down to its minimum, then the expanded rows down to their
// minimum heights nearest the insertion point first (below it, then above), then, when allowed,
// collapsing rows to 28. A collapse frees a row's whole height: what it frees beyond d is the
// surplus. False when even that cannot free d; nothing is changed here.
bool WindowColumn::planRoomForRows(const std::vector<WindowRow*>& order, size_t at, float d, float lowest,
                                   bool mayCollapse, std::vector<float>& heights, std::vector<bool>& collapseNow,
                                   float& surplus) {
  surplus = 0.0f;
  heights.clear();
  for (WindowRow* r : order) heights.push_back(r->getQuad().height());
  collapseNow.assign(order.size(), false);
  float open = d;
  float fromEmpty = std::min(open, lowest);
  open -= fromEmpty;
  std::vector<size_t> nearOrder;
  for (size_t i = at; i < order.size(); ++i) nearOrder.push_back(i);
  for (size_t i = at; i-- > 0;) nearOrder.push_back(i);
  if (open > 0.0f)
    for (size_t i = 0; i < order.size(); ++i)
      if (order[i]->hasAutoStack()) {
        const float give = std::min(open, heights[i] - order[i]->getMinHeight());
        if (give > 0.0f) heights[i] -= give, open -= give;
      }
  if (open > 0.0f)
    for (size_t i : nearOrder) {
      if (open <= 0.0f) break;
      if (order[i]->isCollapsed() || order[i]->hasAutoStack()) continue;
      const float give = std::max(0.0f, std::min(open, heights[i] - order[i]->getMinHeight()));
      heights[i] -= give;
      open -= give;
    }
  if (open > 0.0f && mayCollapse)
    for (size_t i : nearOrder) {
      if (open <= 0.0f) break;
      if (order[i]->hasAutoStack() || heights[i] <= kCollapsedRow) continue;
      open -= heights[i] - kCollapsedRow;
      heights[i] = kCollapsedRow;
      collapseNow[i] = true;
    }
  surplus = std::max(0.0f, -open);
  return open <= kEpsilon;
}

bool WindowColumn::insertDock(WindowDock* p_dragged, float p_x, float p_y) {
  if (!p_dragged) return false;
  SmartReference<WindowDock> keepDragged(p_dragged);
  const float T = rowDividerThickness(), H = quad.height();
  const uint32_t draggedColumns = p_dragged->columnCount(true);
  if (draggedColumns == 0) return false;
  if (!hasAutoStack() && draggedColumns > 1) return false;
  // The visible rows from the top down; they tile the column from its top to `lowest`.
  std::vector<WindowRow*> order;
  for (const SmartReference<WindowRow>& r : rows)
    if (!r->isHidden()) order.push_back(r.get());
  std::stable_sort(order.begin(), order.end(), [](const WindowRow* a, const WindowRow* b) { return a->getQuad().top() > b->getQuad().top(); });
  float lowest = H;
  for (WindowRow* r : order) lowest = std::min(lowest, r->getQuad().bottom());
  float spare = lowest;
  for (WindowRow* r : order) {
    if (r->hasAutoStack()) {
      spare += r->getQuad().height() - r->getMinHeight();
    } else if (!r->isCollapsed()) {
      spare += r->getQuad().height() - kCollapsedRow;
    }
  }
  // The content: the one dragged column's rows, or the dragged columns merged into one row.
  WindowColumn* single = nullptr;
  float dMin = 0.0f;
  if (draggedColumns == 1) {
    for (const SmartReference<WindowColumn>& c : p_dragged->getColumns())
      if (!c->isHidden()) single = c.get();
    dMin = single->getMinHeight() + T;
  } else {
    if (p_dragged->isMultiRow()) return false;
    float stacksMin = 0.0f;
    for (const SmartReference<WindowColumn>& c : p_dragged->getColumns())
      if (!c->isHidden())
        if (WindowRow* r = c->bottomRow()) stacksMin = std::max(stacksMin, r->getMinHeight());
    dMin = std::max(p_dragged->getMinHeight(0), stacksMin) + T;
  }
  if (dMin > spare) return false;
  // The insertion point: index in `order` of the first row below it.
  size_t at = order.size();
  if (p_y >= H - 3.0f) {
    at = 0;
  } else if (p_y <= 3.0f) {
    at = order.size();
  } else {
    const DockSeparator* divider = rowDividerAt(std::max(0.0f, p_x), p_y);
    if (!divider) divider = dividerWithBottom(p_y);
    if (!divider) return false;
    at = 0;
    while (at < order.size() && order[at]->getQuad().bottom() >= divider->getQuad().top() - kEpsilon) ++at;
  }
  // How much room to make, and from where: the empty space below the rows, then the auto row,
  // then the expanded rows down to their minimum heights nearest the insertion point first,
  // then by collapsing rows.
  const bool packedEmpty = lowest >= dMin;
  float d = packedEmpty ? lowest : std::min(p_dragged->getQuad().height() + T, spare);
  d = std::max(d, dMin);
  std::vector<float> heights;
  std::vector<bool> collapseNow;
  float surplus = 0.0f;
  // Rows give height down to their minimums first. When that cannot make the dragged height but
  // can make the new rows' minimum, they come in at their minimum and no row is collapsed; only
  // when not even that fits do rows collapse.
  if (!planRoomForRows(order, at, d, lowest, false, heights, collapseNow, surplus)) {
    if (d > dMin && planRoomForRows(order, at, dMin, lowest, false, heights, collapseNow, surplus))
      d = dMin;
    else if (!planRoomForRows(order, at, d, lowest, true, heights, collapseNow, surplus))
      return false;
  }
  // The new rows, from the top down.
  std::vector<SmartReference<WindowRow>> incoming;
  SmartReference<WindowRow> merged;
  if (single) {
    std::vector<WindowRow*> singleRows;
    for (const SmartReference<WindowRow>& r : single->getRows())
      if (!r->isHidden()) singleRows.push_back(r.get());
    std::stable_sort(singleRows.begin(), singleRows.end(),
                     [](const WindowRow* a, const WindowRow* b) { return a->getQuad().top() > b->getQuad().top(); });
    for (WindowRow* r : singleRows) incoming.push_back(SmartReference<WindowRow>(r));
    // Hidden rows come along, hidden.
    for (const SmartReference<WindowRow>& r : single->getRows())
      if (r->isHidden()) incoming.push_back(r);
  } else {
    merged = SmartReference<WindowRow>(mergeDraggedColumns(p_dragged, dMin - T));
    if (!merged) return false;
    incoming.push_back(merged);
  }
  // Apply: collapse, then lay the column out again from its top with the new rows in the gap.
  for (size_t i = 0; i < order.size(); ++i)
    if (collapseNow[i]) order[i]->collapseStacks();
  std::vector<DockSeparator*> dividers;
  for (const SmartReference<DockSeparator>& dv : rowDividers) dividers.push_back(dv.get());
  std::stable_sort(dividers.begin(), dividers.end(),
                   [](const DockSeparator* a, const DockSeparator* b) { return a->getQuad().top() > b->getQuad().top(); });
  size_t nextDivider = 0;
  float y = H;
  const float w = quad.width();
  auto placeDivider = [&] {
    DockSeparator* dv = nullptr;
    if (nextDivider < dividers.size()) {
      dv = dividers[nextDivider++];
    } else {
      SmartReference<DockSeparator> fresh(new DockSeparator(DockSeparator::HORIZONTAL, false));
      addRowDivider(fresh);
      dv = fresh.get();
    }
    dv->setQuad(GUIQuad::rect(0.0f, y - T, w, y));
    y -= T;
  };
  std::vector<WindowRow*> visibleIncoming;
  for (const SmartReference<WindowRow>& r : incoming)
    if (!r->isHidden()) visibleIncoming.push_back(r.get());
  float incomingMin = 0.0f;
  for (WindowRow* r : visibleIncoming) incomingMin += r->getMinHeight();
  // The new rows fill the whole gap, the height a collapse freed beyond d included: no empty
  // band is left below the collapsed row.
  const float gapRows = d + surplus - T * static_cast<float>(visibleIncoming.size());
  bool first = true;
  auto placeRow = [&](WindowRow* p_row, float p_height) {
    if (!first) placeDivider();
    first = false;
    setControlRect(p_row, 0.0f, y - p_height, w, y);
    y -= p_height;
  };
  for (size_t i = 0; i <= order.size(); ++i) {
    if (i == at) {
      for (const SmartReference<WindowRow>& r : incoming) {
        if (WindowColumn* from = dynamic_cast<WindowColumn*>(r->parentControl())) from->removeRow(r.get());
        addRow(r);
      }
      for (size_t k = 0; k < visibleIncoming.size(); ++k) {
        WindowRow* r = visibleIncoming[k];
        float hgt = r->getMinHeight();
        if (k + 1 == visibleIncoming.size()) hgt = gapRows - (incomingMin - r->getMinHeight());
        placeRow(r, hgt);
      }
    }
    if (i < order.size()) placeRow(order[i], heights[i]);
  }
  while (nextDivider < dividers.size()) removeRowDivider(dividers[nextDivider++]);
  if (single) p_dragged->detachColumn(single);
  p_dragged->removeAllChildren();
  for (const SmartReference<WindowRow>& r : rows) r->refreshUndockButtons();
  return true;
}

bool WindowColumn::insertDockGrowing(WindowDock* p_dragged, float p_x, float p_y) {
  if (!p_dragged || !onGrow) return false;
  SmartReference<WindowDock> keepDragged(p_dragged);
  if (p_dragged->columnCount(true) != 1) return false;
  WindowColumn* source = nullptr;
  for (const SmartReference<WindowColumn>& c : p_dragged->getColumns())
    if (!c->isHidden()) source = c.get();
  const float T = rowDividerThickness(), H = quad.height();
  // The boundary the new rows go in at, and whether they sit on the column's bottom.
  float boundary = 0.0f;
  bool atBottom = false;
  if (p_y >= H - 3.0f) {
    boundary = H;
  } else if (p_y <= 3.0f) {
    atBottom = true;
  } else {
    const DockSeparator* divider = rowDividerAt(std::max(0.0f, p_x), p_y);
    if (!divider) divider = dividerWithBottom(p_y);
    if (!divider) return false;
    boundary = divider->getQuad().bottom();
  }
  const float t = p_dragged->getQuad().height() + T;
  const ColumnSnapshot before(*this);
  onGrow(0.0f, t);
  if (quad.height() < H + t - kEpsilon) {
    // The frame could not grow that far (the screen ends there): it gives back what it took.
    if (quad.height() > H + kEpsilon) onGrow(0.0f, H - quad.height());
    before.restore(*this);
    return false;
  }
  // The growth laid the column out again; what lies above the boundary rises by t, the rest
  // keeps its place, and the gap takes the new rows.
  for (const auto& [r, q] : before.rows) {
    const float dy = q.bottom() >= boundary - kEpsilon ? t : 0.0f;
    setControlRect(r.get(), q.left(), q.bottom() + dy, q.right(), q.top() + dy);
  }
  for (const auto& [dv, q] : before.dividers) {
    const float dy = q.bottom() >= boundary - kEpsilon ? t : 0.0f;
    setControlRect(dv.get(), q.left(), q.bottom() + dy, q.right(), q.top() + dy);
  }
  std::vector<WindowRow*> incoming;
  for (const SmartReference<WindowRow>& r : source->getRows())
    if (!r->isHidden()) incoming.push_back(r.get());
  std::stable_sort(incoming.begin(), incoming.end(),
                   [](const WindowRow* a, const WindowRow* b) { return a->getQuad().bottom() < b->getQuad().bottom(); });
  const float w = quad.width();
  float y = boundary;
  for (WindowRow* r : incoming) {
    SmartReference<WindowRow> keep(r);
    const float h = r->getQuad().height();
    source->removeRow(r);
    addRow(keep);
    SmartReference<DockSeparator> divider(new DockSeparator(DockSeparator::HORIZONTAL, false));
    if (atBottom) {
      setControlRect(r, 0.0f, y, w, y + h);
      divider->setQuad(GUIQuad::rect(0.0f, y + h, w, y + h + T));
    } else {
      divider->setQuad(GUIQuad::rect(0.0f, y, w, y + T));
      setControlRect(r, 0.0f, y + T, w, y + T + h);
    }
    addRowDivider(divider);
    y += h + T;
  }
  // Hidden rows come along, hidden.
  for (const SmartReference<WindowRow>& r : std::vector<SmartReference<WindowRow>>(source->getRows())) {
    source->removeRow(r.get());
    addRow(r);
  }
  p_dragged->detachColumn(source);
  p_dragged->removeAllChildren();
  for (const SmartReference<WindowRow>& r : rows) r->refreshUndockButtons();
  return true;
}

void WindowColumn::refitRow(WindowRow* p_row, bool p_noAuto) {
  if (!p_row) return;
  SmartReference<WindowRow> keep(p_row);
  const float T = rowDividerThickness(), H = quad.height();
  const GUIQuad rq = p_row->getQuad();
  if (rowCount(true) == 1 && p_noAuto) {
    onGrow(0.0f, p_row->getMinHeight() - H);
    return;
  }
  const ColumnSnapshot before(*this);
  const bool atTop = std::fabs(rq.top() - H) < kEpsilon, atBottom = std::fabs(rq.bottom()) < kEpsilon;
  WindowRow* below = rowBelow(p_row);
  closeRowGap(p_row);
  removeRow(p_row);
  float g = 0.0f;
  if (atTop) {
    g = quad.height();
  } else if (!atBottom && below) {
    g = below->getQuad().top() + T;
  }
  const float minH = p_row->getMinHeight();
  SmartReference<WindowDock> temporary(new WindowDock(scale));
  temporary->setQuad(GUIQuad::rect(0.0f, 0.0f, rq.width(), minH));
  SmartReference<WindowColumn> column(new WindowColumn(scale));
  temporary->addColumn(column, 0.0f, rq.width());
  p_row->setQuad(GUIQuad::rect(0.0f, 0.0f, rq.width(), minH));
  column->addRow(keep);
  const bool placed = p_noAuto ? insertDockGrowing(temporary.get(), 0.0f, g) : insertDock(temporary.get(), 0.0f, g);
  if (!placed) before.restore(*this);
}

}  // namespace orvo
