// Docking into a window row: the hover feedback for a dragged row (a stack's tab highlight or a
// separator's indicator), the acceptance test, the drop as new stacks beside the row's stacks
// or as tabs of one of them, the insertion that makes room by narrowing stacks (down to their
// minimum widths, or squeezing them towards 100 units when that is not enough), and putting a
// stack back into its row when it is shown again or needs more room.
#include <algorithm>
#include <cmath>

#include "gui/uiframe.h"
#include "gui/windowrow.h"

namespace orvo {

namespace {

// Coarser than the tolerance in windowrow.cpp, because sums of several widths are compared here
// and their rounding errors add up.
constexpr float kEpsilon = 1e-4f;
constexpr float kSqueeze = WindowRow::kSqueezeWidth;

// The row's stacks and separators as they were, to put back when a re-insertion fails.
struct RowSnapshot {
  // The reference keeps a stack alive while it is out of the row, and the flags are needed because
  // an insertion can change them.
  struct StackState {
    SmartReference<WindowStack> stack;
    GUIQuad quad;
    bool hidden, compact, collapsed;
  };
  std::vector<StackState> stacks;
  std::vector<std::pair<SmartReference<DockSeparator>, GUIQuad>> separators;

  explicit RowSnapshot(const WindowRow& p_row) {
    for (const SmartReference<WindowStack>& s : p_row.getStacks())
      stacks.push_back({s, s->getQuad(), s->isHidden(), s->isCompact(), s->isCollapsed()});
    for (const SmartReference<DockSeparator>& d : p_row.getSeparators()) separators.push_back({d, d->getQuad()});
  }

  void restore(WindowRow& r_row) const {
    // Iterates over a copy, since removeStack changes the row's own list. The separators are
    // handled the same way.
    for (const SmartReference<WindowStack>& s : std::vector<SmartReference<WindowStack>>(r_row.getStacks())) r_row.removeStack(s.get());
    for (const SmartReference<DockSeparator>& d : std::vector<SmartReference<DockSeparator>>(r_row.getSeparators()))
      r_row.removeSeparator(d.get());
    for (const StackState& s : stacks) {
      // After a failed attempt the stack may sit in another row, such as the temporary one; it has
      // to leave that before it is added here.
      if (WindowRow* other = dynamic_cast<WindowRow*>(s.stack->parentControl())) other->removeStack(s.stack.get());
      r_row.addStack(s.stack);
      s.stack->setHidden(s.hidden);
      s.stack->setQuad(s.quad);
      s.stack->setCollapsedFlags(s.compact, s.collapsed);
    }
    for (const auto& [d, q] : separators) {
      r_row.addSeparator(d);
      d->setQuad(q);
    }
  }
};

}  // namespace

// Widens the target by twice the scaled, rounded-up separator width on both sides; the height is
// not widened. With a width of 3 and a scale of 1.5 the margin is 2 * 5 = 10, so a separator at
// 200..203 is hit from 190 to 213.
DockSeparator* WindowRow::separatorHit(float p_x, float p_y) const {
  const float o = std::ceil(separatorWidth() * scale);
  for (const SmartReference<DockSeparator>& s : separators) {
    const GUIQuad& q = s->getQuad();
    if (p_x >= q.left() - 2.0f * o && p_x <= q.right() + 2.0f * o && p_y >= q.bottom() && p_y <= q.top()) return s.get();
  }
  return nullptr;
}

std::vector<WindowStack*> WindowRow::visibleStacksInOrder() const {
  std::vector<WindowStack*> list;
  for (const SmartReference<WindowStack>& s : stacks)
    if (!s->isHidden()) list.push_back(s.get());
  // List order says nothing about position, because added stacks go to the end. The stable sort
  // keeps list order for equal left edges.
  std::stable_sort(list.begin(), list.end(),
                   [](const WindowStack* a, const WindowStack* b) { return a->getQuad().left() < b->getQuad().left(); });
  return list;
}

// Returns true when something is shown under the cursor, even if the drop would be refused;
// validity just selects the look. Tabs are tried before separators.
bool WindowRow::hoverDrop(int32_t p_x, int32_t p_y, WindowRow* p_source, bool p_allowTabs, bool p_tabsValid,
                          float p_spareHeight) {
  if (!p_source || hidden) return false;
  const float e = p_source->getMinHeight();
  if (p_source->allWindowsMovable()) {
    for (const SmartReference<WindowStack>& s : stacks) {
      if (s->isHidden()) continue;
      // Height the dragged row needs beyond what this stack has. A minimum of 150 over a stack of
      // 120 lacks 30, which fits if p_spareHeight is at least 30.
      const float lack = e - s->getQuad().height();
      const bool fits = (lack <= 0.0f || p_spareHeight >= lack) && p_allowTabs;
      if (!s->isCollapsed() && s->hoverTabs(static_cast<float>(p_x), static_cast<float>(p_y), fits && p_tabsValid)) return true;
    }
  }
  float lx = static_cast<float>(p_x), ly = static_cast<float>(p_y);
  // The stacks above took the point in root space, but separators are compared in row space.
  Control::toLocal(this, lx, ly);
  DockSeparator* hit = separatorHit(lx, ly);
  if (!hit) return false;
  dropHover = true;
  dropQuad = hit->getQuad();
  // From row space to the space of the row's own rectangle, in which drawOverlay paints it.
  dropQuad.translate(quad.left(), quad.bottom());
  // Width left if the visible stacks were squeezed to 100. A row of 600 with two stacks and one
  // separator of 3 has 397: three dragged stacks need 309 and fit, four need 412 and do not.
  const float E = quad.width() - kSqueeze * static_cast<float>(countStacks(true)) -
                  separatorWidth() * static_cast<float>(separators.size());
  const float n = static_cast<float>(p_source->countStacks(true));
  dropValid = n * separatorWidth() + n * kSqueeze <= E && !p_source->allWindowsPinned();
  return true;
}

bool WindowRow::canInsertAt(int32_t p_x, int32_t p_y, float p_neededWidth, bool p_force) {
  if (hasAutoStack()) return false;
  // p_force skips the width test alone; a row with an auto stack still refuses, and the point
  // still has to be at an end or a separator.
  if (!p_force && p_neededWidth > quad.width() - requiredWidth()) return false;
  float lx = static_cast<float>(p_x), ly = static_cast<float>(p_y);
  Control::toLocal(this, lx, ly);
  // The same 3-unit end zones that insertRow reads as "before the first stack" and "after the
  // last".
  if (lx <= 3.0f || lx >= quad.width() - 3.0f) return true;
  const float margin = 2.0f * separatorWidth();
  for (const SmartReference<DockSeparator>& s : separators) {
    const GUIQuad& q = s->getQuad();
    if (lx >= q.left() - margin && lx <= q.right() + margin && ly >= q.bottom() && ly <= q.top()) return true;
  }
  return false;
}

bool WindowRow::dropOn(int32_t p_x, int32_t p_y, WindowRow* p_source, bool p_tryInsert, bool p_tryMerge,
                       float p_spareHeight) {
  if (!p_source || hasAutoStack()) return false;
  if (p_tryInsert) {
    float lx = static_cast<float>(p_x), ly = static_cast<float>(p_y);
    Control::toLocal(this, lx, ly);
    // A failed insertion leaves both rows as they were, so merging as tabs can still be tried with
    // the same source.
    if (insertRow(p_source, lx, ly)) return true;
  }
  // Tabs can be taken from one stack, so a source showing several is refused.
  if (!p_tryMerge || !p_source->allWindowsMovable() || p_source->countStacks(true) != 1) return false;
  WindowStack* source = nullptr;
  for (const SmartReference<WindowStack>& s : p_source->getStacks())
    if (!s->isHidden()) source = s.get();
  const float e = p_source->getMinHeight();
  const float room = quad.width() - kSqueeze * static_cast<float>(countStacks(true)) -
                     separatorWidth() * static_cast<float>(separators.size());
  // Iterates over a copy because redockStack rebuilds the row's list.
  for (const SmartReference<WindowStack>& s : std::vector<SmartReference<WindowStack>>(stacks)) {
    const float lack = e - s->getQuad().height();
    if (!(lack <= 0.0f || p_spareHeight >= lack)) continue;
    if (kSqueeze + separatorWidth() > room) return false;
    if (s->isCollapsed() || s->isHidden()) continue;
    // Read before the merge, which may change what the source stack holds.
    const float minWidth = source->getMinWidth();
    if (s->mergeStack(static_cast<float>(p_x), static_cast<float>(p_y), source)) {
      // The incoming windows want more width than this stack has, so it is taken out and inserted
      // again at its new minimum, drawing on the other stacks for room.
      if (p_tryInsert && minWidth > s->getQuad().width()) redockStack(s.get());
      return true;
    }
  }
  return false;
}

bool WindowRow::insertRow(WindowRow* p_source, float p_x, float p_y) {
  if (!p_source || p_source == this) return false;
  const float sepW = separatorWidth(), width = quad.width(), height = quad.height();
  const std::vector<WindowStack*> mine = visibleStacksInOrder();
  const std::vector<WindowStack*> incoming = p_source->visibleStacksInOrder();
  if (incoming.empty()) return false;
  // Room first: nothing moves before the content is known to fit.
  float need = 0.0f;
  // Minimum widths plus the separators that come with them, including the one towards the existing
  // stacks. Two stacks of 225 with separators of 3 need 225 + 225 + 3 + 3 = 456.
  for (WindowStack* s : incoming) need += s->getMinWidth();
  need += sepW * static_cast<float>(incoming.size() - 1);
  if (!mine.empty()) need += sepW;
  const float avail = width - kSqueeze * static_cast<float>(mine.size()) - sepW * static_cast<float>(separators.size());
  size_t compactCount = 0;
  {
    std::vector<WindowStack*> vectorOrder;
    for (const SmartReference<WindowStack>& s : p_source->getStacks())
      if (!s->isHidden()) vectorOrder.push_back(s.get());
    // Counts incoming stacks down to 100 until they fit. With 456 needed and 397 available,
    // squeezing one stack of 225 brings the need to 331, so compactCount becomes 1. If they do not
    // fit even when all are squeezed, the insertion fails with nothing changed.
    while (need > avail + kEpsilon) {
      if (compactCount >= vectorOrder.size()) return false;
      need -= vectorOrder[compactCount]->getMinWidth() - kSqueeze;
      ++compactCount;
    }
  }
  // The place: before the first stack, after the last, or at a separator.
  size_t gapIndex = 0;
  if (p_x <= 3.0f) {
    gapIndex = 0;
  } else if (p_x >= width - 3.0f) {
    gapIndex = mine.size();
  } else {
    DockSeparator* hit = separatorHit(p_x, p_y);
    if (!hit) return false;
    gapIndex = mine.size();
    // The gap follows the last stack that ends at or before the separator. With stacks at 0..200
    // and 203..400 and the separator at 200, the first one qualifies and the index is 1.
    for (size_t i = 0; i < mine.size(); ++i)
      if (mine[i]->getQuad().right() <= hit->getQuad().left() + kEpsilon) gapIndex = i + 1;
  }
  // New widths of the row's stacks: the room comes from their slack above their minimum widths,
  // taken nearest the insertion point first, or else by squeezing from the left towards 100.
  std::vector<float> widths;
  for (const WindowStack* s : mine) widths.push_back(s->getQuad().width());
  float slack = 0.0f;
  for (WindowStack* s : mine)
    if (!s->isCompact()) slack += std::max(0.0f, s->getQuad().width() - s->getMinWidth());
  std::vector<bool> compactNow(mine.size(), false);
  for (size_t i = 0; i < mine.size(); ++i) compactNow[i] = mine[i]->isCompact();
  // The need already contains the new separators, so what the existing stacks give up is what the
  // insertion uses. An empty row has nobody to take from.
  float open = mine.empty() ? 0.0f : need;
  if (slack + kEpsilon >= open) {
    std::vector<size_t> order;
    if (gapIndex == 0) {
      for (size_t i = 0; i < mine.size(); ++i) order.push_back(i);
    } else if (gapIndex == mine.size()) {
      // Testing before the decrement lets the unsigned index run down to 0 without wrapping
      // around.
      for (size_t i = mine.size(); i-- > 0;) order.push_back(i);
    } else {
      for (size_t i = 0; i < mine.size(); ++i) order.push_back(i);
    }
    for (size_t i : order) {
      if (open <= 0.0f) break;
      if (compactNow[i]) continue;
      // With widths 300 and 297, minimums of 200, 150 to open and the gap at the end, the last
      // stack gives 97 and the first 53, and neither turns compact.
      const float take = std::max(0.0f, std::min(open, widths[i] - mine[i]->getMinWidth()));
      widths[i] -= take;
      open -= take;
    }
  } else {
    // Slack is not enough, so minimums are given up. With widths 300 and 297, minimums of 280 and
    // 250 to open, the first stack drops to 100 and the second to 247; both end below their
    // minimum and become compact.
    for (size_t i = 0; i < mine.size() && open > 0.0f; ++i) {
      const float take = std::max(0.0f, std::min(open, widths[i] - kSqueeze));
      widths[i] -= take;
      open -= take;
      if (widths[i] < mine[i]->getMinWidth() - kEpsilon) compactNow[i] = true;
    }
  }
  // Lay the row out again from x = 0: its stacks with their separators, the new ones in the gap.
  std::vector<SmartReference<WindowStack>> moving;
  // These references keep the stacks alive between leaving the source row and joining this one.
  for (WindowStack* s : incoming) moving.push_back(SmartReference<WindowStack>(s));
  std::vector<DockSeparator*> oldSeparators;
  for (const SmartReference<DockSeparator>& d : separators) oldSeparators.push_back(d.get());
  std::stable_sort(oldSeparators.begin(), oldSeparators.end(),
                   [](const DockSeparator* a, const DockSeparator* b) { return a->getQuad().left() < b->getQuad().left(); });
  size_t nextSeparator = 0;
  float x = 0.0f;
  // Reuses the old separators from left to right and creates new ones when they run out. It shares
  // the running position x with placeStack, so the order of calls decides the layout.
  auto placeSeparator = [&] {
    DockSeparator* d = nullptr;
    if (nextSeparator < oldSeparators.size()) {
      d = oldSeparators[nextSeparator++];
    } else {
      SmartReference<DockSeparator> fresh(new DockSeparator(DockSeparator::VERTICAL, false));
      addSeparator(fresh);
      d = fresh.get();
    }
    d->setQuad(GUIQuad::rect(x, 0.0f, x + sepW, height));
    x += sepW;
  };
  const size_t total = mine.size() + moving.size();
  size_t placed = 0;
  auto placeStack = [&](WindowStack* p_stack, float p_width, bool p_compact) {
    setControlRect(p_stack, x, 0.0f, x + p_width, height);
    if (p_compact) {
      p_stack->compact();
    } else if (p_stack->isCompact()) {
      p_stack->uncompact();
    }
    x += p_width;
    // A separator follows each stack except the last, which keeps their number one below that of
    // the visible stacks.
    if (++placed < total) placeSeparator();
  };
  // Runs one step past the last own stack, so a gap at the end is reached too.
  for (size_t i = 0; i <= mine.size(); ++i) {
    if (i == gapIndex) {
      for (size_t k = 0; k < moving.size(); ++k) {
        WindowStack* s = moving[k].get();
        const bool squeezed = k < compactCount;
        float w = squeezed ? kSqueeze : s->getMinWidth();
        // Alone in the row, the new content takes the whole width (the last stack the rest).
        if (mine.empty() && k + 1 == moving.size()) w = std::max(w, width - x);
        // Taken out of the source before it is added here, so that it has one parent at a time and
        // its callbacks end up bound to this row.
        p_source->removeStack(s);
        addStack(moving[k]);
        placeStack(s, w, squeezed || (mine.empty() && w < s->getMinWidth() - kEpsilon));
      }
    }
    if (i < mine.size()) placeStack(mine[i], widths[i], compactNow[i]);
  }
  // Separators left over (none in a well-formed row) go.
  while (nextSeparator < oldSeparators.size()) removeSeparator(oldSeparators[nextSeparator++]);
  refreshUndockButtons();
  return true;
}

// The stack must already be unhidden, as showWindow does beforehand: insertRow considers just the
// visible stacks of its source and would fail on a hidden one.
void WindowRow::reinsertStack(WindowStack* p_stack) {
  if (!p_stack) return;
  SmartReference<WindowStack> keep(p_stack);
  const RowSnapshot before(*this);
  const GUIQuad old = p_stack->getQuad();
  removeStack(p_stack);
  const float sepW = separatorWidth(), width = quad.width();
  // insertRow takes a row as its source, so the single stack travels in a temporary one.
  SmartReference<WindowRow> temporary(new WindowRow(scale));
  temporary->setQuad(GUIQuad::rect(0.0f, 0.0f, old.width(), old.height()));
  temporary->addStack(keep);
  p_stack->setQuad(GUIQuad::rect(0.0f, 0.0f, old.width(), old.height()));
  float x = 0.0f;
  // Turns the old place into an insertion point. With separators of 3, x = 3 falls into
  // insertRow's left end zone and width - 3 into its right one.
  if (old.left() >= 0.0f && old.left() <= sepW) {
    x = sepW;
  } else if (old.right() >= width - sepW && old.right() <= width) {
    x = width - sepW;
  } else {
    const DockSeparator* best = nullptr;
    for (const SmartReference<DockSeparator>& d : separators) {
      const GUIQuad& q = d->getQuad();
      // A separator qualifies if it is nearer to the old left edge than the row's origin is. For
      // an old left of 203, one at 200 qualifies (3 < 203) and one at 450 does not (247). With
      // none, x stays 0 and the stack goes to the front.
      if (!(std::fabs(q.left() - old.left()) < std::fabs(old.left()))) continue;
      if (!best || std::fabs(q.bottom() - old.bottom()) < std::fabs(best->getQuad().bottom() - old.bottom())) best = d.get();
    }
    if (best) x = best->getQuad().left();
  }
  if (insertRow(temporary.get(), x, 0.0f)) return;
  // No room: the stack goes back as it was (hidden in the row) and, where there are frames to
  // open, into a floating frame of its own with all its windows.
  temporary->removeStack(p_stack);
  before.restore(*this);
  // The snapshot was taken after the stack had been unhidden, so restoring alone would leave it
  // visible on top of its neighbours.
  p_stack->setHidden(true);
  if (UIFrame::getMainFrame()) {
    removeStack(p_stack);
    p_stack->setHidden(false);
    p_stack->setQuad(GUIQuad::rect(0.0f, 0.0f, old.width(), old.height()));
    if (UIFrame::openStackFrame(p_stack, true, true, true, true, true)) return;
    // No frame could be opened either; restoring leaves the snapshot unchanged, so it can serve a
    // second time.
    before.restore(*this);
    p_stack->setHidden(true);
  }
}

void WindowRow::redockStack(WindowStack* p_stack) {
  if (!p_stack) return;
  SmartReference<WindowStack> keep(p_stack);
  const float sepW = separatorWidth();
  const GUIQuad old = p_stack->getQuad();
  // The neighbours are looked up before the space is released, as the probes rely on the old
  // rectangle.
  WindowStack* leftN = visibleStackContaining(old.left() - sepW, 0.0f);
  WindowStack* rightN = visibleStackContaining(old.right() + sepW, 0.0f);
  if (leftN == p_stack) leftN = nullptr;
  if (rightN == p_stack) rightN = nullptr;
  const RowSnapshot before(*this);
  // Done while the stack is still in the row, and after the snapshot, which has to hold the widths
  // from before.
  if (countStacks(true) > 1) releaseStackSpace(p_stack);
  removeStack(p_stack);
  const float w = p_stack->getMinWidth(), h = p_stack->getMinHeight();
  SmartReference<WindowRow> temporary(new WindowRow(scale));
  temporary->setQuad(GUIQuad::rect(0.0f, 0.0f, w, h));
  p_stack->setQuad(GUIQuad::rect(0.0f, 0.0f, w, h));
  temporary->addStack(keep);
  float x = quad.width();
  if (!leftN) {
    x = 0.0f;
  } else if (rightN) {
    // Uses the left neighbour's present edge, which may have moved when the space was released.
    // One separator width further lies within the reach of separatorHit for the separator that
    // follows that neighbour.
    x = leftN->getQuad().right() + sepW;
  }
  if (insertRow(temporary.get(), x, 0.0f)) return;
  // No room at its minimum width either: the row goes back to how it was.
  temporary->removeStack(p_stack);
  before.restore(*this);
}

}  // namespace orvo
