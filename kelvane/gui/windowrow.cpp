/*
 * Lays out window stacks side by side in a row and keeps their rectangles, compact states and
 * separators in step when the row is resized, a separator is dragged, or a stack is hidden, shown
 * or floated. Walks along the row probe one separator width beyond a stack's edge at height 0, so
 * they depend on neighbours standing one separator apart. Lost width comes first from what stacks
 * have above their minimums, then from squeezing them; regained width restores squeezed stacks
 * before it widens a neighbour. Callbacks bound when a stack or separator is added bring user
 * actions back into the row. A stack's space has to be released while its rectangle still marks
 * its old place, so that step comes before its removal.
 */
#include "gui/windowrow.h"

#include <algorithm>
#include <cmath>

#include "core/smallops.h"
#include "gui/framegui.h"
#include "gui/guidraw.h"
#include "gui/guiroot.h"
#include "gui/uiframe.h"
#include "gui/windowdock.h"

namespace orvo {

namespace {

// Tolerance for deciding that a squeezed stack is back at its minimum width, since the float
// arithmetic on its edges may miss it by a rounding step.
constexpr float kEpsilon = 1.1920929e-7f;

// A null image draws nothing, so a skin that is absent leaves the area unpainted.
void drawSkin(TextureResource* p_image, const GUIQuad& p_quad) {
  if (!p_image) return;
  GUIDraw::bindProgram(&p_image->texture(), 0);
  GUIDraw::drawNineSlice(p_quad, static_cast<int>(p_image->desc().width), static_cast<int>(p_image->desc().height), true);
  GUIDraw::flush();
}

void moveSeparatorX(DockSeparator* p_separator, float p_dx) {
  GUIQuad q = p_separator->getQuad();
  q.translate(p_dx, 0.0f);
  p_separator->setQuad(q);
}

}  // namespace

// The changed copy is written back through the virtual setQuad, so a control that overrides it, as
// WindowRow does, also lays out its contents.
void setControlRect(Control* p_control, float p_left, float p_bottom, float p_right, float p_top) {
  GUIQuad q = p_control->getQuad();
  q.setPositions(p_left, p_bottom, p_right, p_top);
  p_control->setQuad(q);
}

void setControlX(Control* p_control, float p_left, float p_right) {
  const GUIQuad& q = p_control->getQuad();
  setControlRect(p_control, p_left, q.bottom(), p_right, q.top());
}

void moveControlX(Control* p_control, float p_dx) {
  const GUIQuad& q = p_control->getQuad();
  setControlX(p_control, q.left() + p_dx, q.right() + p_dx);
}

WindowRow::WindowRow(float p_scale)
    : backgroundImage(loadControlImageSRGB("windowrowbg.tga")),
      hoverValidImage(loadControlImageSRGB("hovervalid.tga")),
      hoverInvalidImage(loadControlImageSRGB("hoverinvalid.tga")),
      scale(p_scale) {
  // Receives the image height, which the row has no use for. The width argument already holds the
  // member's default of 3 at this point, because member initialisers run before the constructor
  // body.
  float height = 0;
  dockSeparatorImageSize(m_separatorWidth, height);
}

WindowRow::~WindowRow() {
  separators.clear();
  stacks.clear();
}

// Takes a point in row space and returns the first match in list order. Hidden stacks have to be
// skipped: they keep their last rectangle after their width went to a neighbour, so they can
// overlap visible ones.
WindowStack* WindowRow::visibleStackContaining(float p_x, float p_y) const {
  for (const SmartReference<WindowStack>& s : stacks)
    if (!s->isHidden() && s->getQuad().contains(p_x, p_y)) return s.get();
  return nullptr;
}

WindowStack* WindowRow::stackAt(float p_x, float p_y) const { return visibleStackContaining(p_x, p_y); }

DockSeparator* WindowRow::separatorAt(float p_x, float p_y) const {
  for (const SmartReference<DockSeparator>& s : separators)
    if (s->getQuad().contains(p_x, p_y)) return s.get();
  return nullptr;
}

bool WindowRow::parentHasAutoStack() const {
  // The column holding the row: any row of it with an auto stack.
  if (!parent) return hasAutoStack();
  for (const SmartReference<Control>& child : parent->getChildren()) {
    // The column's children need not be rows; the cast yields null for other controls and they are
    // passed over.
    const WindowRow* row = dynamic_cast<const WindowRow*>(child.get());
    if (row && row->hasAutoStack()) return true;
  }
  return false;
}

// Puts the stack in the typed list and in the child list, which have to agree. Binding the three
// requests here also redirects a stack that came from another row, whose callbacks pointed there.
void WindowRow::addStack(SmartReference<WindowStack> p_stack) {
  if (!p_stack) return;
  stacks.push_back(p_stack);
  addChild(SmartReference<Control>(p_stack.get()));
  // The callback is stored in the stack itself, so it captures a plain pointer; a SmartReference
  // there would make the stack keep itself alive.
  WindowStack* raw = p_stack.get();
  raw->requestFloat.set([this, raw](bool p_drag, bool p_left) { floatStack(raw, p_drag, p_left); });
  raw->requestCollapse.set([this] { onCollapseRequest(); });
  raw->requestExpand.set([this] { onExpandRequest(); });
}

// The row's references may be the last ones. Callers that go on using the stack hold their own
// SmartReference across this call, as floatStack, reinsertStack and redockStack do.
void WindowRow::removeStack(WindowStack* p_stack) {
  removeListedChild(stacks, p_stack);
}

void WindowRow::addSeparator(SmartReference<DockSeparator> p_separator) {
  if (!p_separator) return;
  separators.push_back(p_separator);
  addChild(SmartReference<Control>(p_separator.get()));
  p_separator->onDrag.set([this](DockSeparator* p_sep, float p_dx) { onSeparatorDragged(p_sep, p_dx); });
}

void WindowRow::removeSeparator(DockSeparator* p_separator) {
  removeListedChild(separators, p_separator);
}

// Expects the stacks to be in place already, with gaps of one separator width. For a stack at
// 0..200 and a width of 3, the probe is at 203 and the separator gets 200..203. Existing
// separators are not looked at, so a second call would add another set.
void WindowRow::buildSeparators() {
  WindowStack* left = visibleStackContaining(0.0f, 0.0f);
  std::vector<const WindowStack*> seen;
  while (left) {
    seen.push_back(left);
    const GUIQuad& q = left->getQuad();
    WindowStack* right = visibleStackContaining(q.right() + m_separatorWidth, 0.0f);
    // The walk ends at the row's right end, or when the probe lands on a stack already visited,
    // which would otherwise loop forever.
    if (!right || std::find(seen.begin(), seen.end(), right) != seen.end()) return;
    SmartReference<DockSeparator> separator(new DockSeparator(DockSeparator::VERTICAL, false));
    GUIQuad sq;
    sq.setRect(q.right(), q.bottom(), q.right() + m_separatorWidth, q.top());
    separator->setQuad(sq);
    addSeparator(separator);
    left = right;
  }
}

uint32_t WindowRow::countStacks(bool p_visibleOnly) const {
  uint32_t n = 0;
  for (const SmartReference<WindowStack>& s : stacks)
    if (!p_visibleOnly || !s->isHidden()) ++n;
  return n;
}

// Two visible stacks with minimums 150 and 200 and one separator of 3 give 353.
float WindowRow::getMinWidth() const {
  float sum = 0.0f;
  for (const SmartReference<WindowStack>& s : stacks)
    if (!s->isHidden()) sum += s->getMinWidth();
  return sum + m_separatorWidth * static_cast<float>(separators.size());
}

// Without an auto stack the stacks may be squeezed, so their own minimums do not count: three
// visible stacks and two separators of 3 need 306.
float WindowRow::requiredWidth() const {
  if (hasAutoStack()) return getMinWidth();
  return m_separatorWidth * static_cast<float>(separators.size()) + kSqueezeWidth * static_cast<float>(countStacks(true));
}

// Hidden stacks count too, so hiding an auto stack would not change how the row and its column are
// treated.
bool WindowRow::hasAutoStack() const {
  for (const SmartReference<WindowStack>& s : stacks)
    if (s->isAuto()) return true;
  return false;
}

float WindowRow::getMinHeight() {
  float m = 0.0f;
  for (const SmartReference<WindowStack>& s : stacks)
    if (!s->isHidden()) m = std::max(m, s->getMinHeight());
  return m;
}

bool WindowRow::hasWindow(const std::string& p_name, bool p_visibleOnly) const {
  for (const SmartReference<WindowStack>& s : stacks)
    if (s->hasWindow(p_name, p_visibleOnly)) return true;
  return false;
}

namespace {
// Stops at the first window that fails the test. Hidden stacks are included, and a row without
// windows passes, so the allWindows queries below return true for an empty row.
template <class F>
bool allWindows(const std::vector<SmartReference<WindowStack>>& p_stacks, F p_test) {
  for (const SmartReference<WindowStack>& s : p_stacks)
    for (const SmartReference<Window>& w : s->getWindows())
      if (!p_test(*w)) return false;
  return true;
}
}  // namespace

bool WindowRow::allWindowsMovable() const { return allWindows(stacks, [](const Window& w) { return w.isMovable(); }); }
bool WindowRow::allWindowsFixed() const { return allWindows(stacks, [](const Window& w) { return w.isFixed(); }); }
bool WindowRow::allWindowsDockable() const { return allWindows(stacks, [](const Window& w) { return w.isDockable(); }); }
bool WindowRow::allWindowsPinned() const { return allWindows(stacks, [](const Window& w) { return w.isPinned(); }); }
bool WindowRow::anyWindowHidesOnClose() const {
  // "Some window hides" is asked as "not every window stays", which gives false for a row without
  // windows.
  return !allWindows(stacks, [](const Window& w) { return !w.isHideOnClose(); });
}

// The comparison is strict, so a stack whose left edge is exactly p_left stays put while what lies
// beyond it moves. Separators move whatever p_visibleOnly says, as that flag concerns stacks
// alone.
void WindowRow::shiftRightOf(float p_left, float p_dx, const WindowStack* p_except, bool p_visibleOnly) {
  for (const SmartReference<WindowStack>& s : stacks) {
    if (s.get() == p_except || (p_visibleOnly && s->isHidden())) continue;
    const GUIQuad& q = s->getQuad();
    if (q.left() > p_left) setControlRect(s.get(), q.left() + p_dx, q.bottom(), q.right() + p_dx, q.top());
  }
  for (const SmartReference<DockSeparator>& sep : separators)
    if (sep->getQuad().left() > p_left) moveSeparatorX(sep.get(), p_dx);
}

void WindowRow::setQuad(const GUIQuad& p_quad) {
  // The stacks are still laid out for the old rectangle, so the old width is needed both for the
  // difference and to find the last stack.
  const GUIQuad previous = quad;
  quad = p_quad;
  if (stacks.empty()) return;
  const float delta = quad.width() - previous.width();
  if (stacks.size() == 1) {
    WindowStack* s = stacks.front().get();
    const GUIQuad& q = s->getQuad();
    setControlRect(s, q.left(), q.bottom(), q.left() + quad.width(), q.bottom() + quad.height());
    // A lone stack takes the full size of the row. It switches to compact below its minimum width
    // just where the column has an auto stack; elsewhere its state is left alone.
    if (parentHasAutoStack()) {
      if (s->getQuad().width() < s->getMinWidth()) {
        s->compact();
      } else {
        s->uncompact();
      }
    }
  } else {
    WindowStack* last = visibleStackContaining(previous.width(), 0.0f);
    if (delta < 0.0f) {
      // First pass, from the right end inwards: stacks give up what they have above their minimum.
      // With widths 300 and 297, minimums of 200 and a separator of 3, shrinking by 150 takes 97
      // from the right stack and 53 from the left, leaving 247 + 3 + 200 = 450.
      float remaining = -delta;
      std::vector<const WindowStack*> seen;
      for (WindowStack* s = last; s && remaining > 0.0f;) {
        seen.push_back(s);
        const GUIQuad q = s->getQuad();
        // A compact stack is already below its minimum, which makes the difference negative; the
        // clamp to 0 keeps it from growing here.
        const float take = std::max(0.0f, std::min(remaining, q.width() - s->getMinWidth()));
        setControlRect(s, q.left(), q.bottom(), q.right() - take, q.top());
        // Closes the gap left behind the narrowed stack. Hidden stacks move along, so their
        // remembered places stay near their former neighbours.
        shiftRightOf(q.left(), -take, s, false);
        remaining -= take;
        s = visibleStackContaining(q.left() - m_separatorWidth, 0.0f);
        if (s && std::find(seen.begin(), seen.end(), s) != seen.end()) break;
      }
      seen.clear();
      // Second pass, reached with width still to lose once the stacks walked above are at their
      // minimums: squeeze from the left towards 100. With 60 left and a first stack of 150, that
      // stack gives 50 and turns compact, and the next one gives 10.
      for (WindowStack* s = visibleStackContaining(0.0f, 0.0f); s && remaining > 0.0f;) {
        seen.push_back(s);
        const GUIQuad q = s->getQuad();
        const float take = std::min(remaining, q.width() - kSqueezeWidth);
        shiftRightOf(q.left(), -take, s, true);
        setControlRect(s, q.left(), q.bottom(), q.right() - take, q.top());
        s->compact();
        remaining -= take;
        // The right edge has just moved, so it is read again; the old one in q would probe past
        // the neighbour, which has moved too.
        s = visibleStackContaining(s->getQuad().right() + m_separatorWidth, 0.0f);
        if (s && std::find(seen.begin(), seen.end(), s) != seen.end()) break;
      }
    } else {
      float remaining = delta;
      std::vector<const WindowStack*> seen;
      for (WindowStack* s = last; s;) {
        seen.push_back(s);
        const GUIQuad q = s->getQuad();
        if (s->isCompact()) {
          // Growth first goes to compact stacks, from the right end inwards, each up to its
          // minimum. Growing by 80 with one stack at 100 and a minimum of 150 gives it 50, and the
          // other 30 widen the last stack below.
          const float give = std::min(s->getMinWidth() - q.width(), remaining);
          if (give > 0.0f) {
            shiftRightOf(q.left(), give, s, true);
            setControlRect(s, q.left(), q.bottom(), q.right() + give, q.top());
            remaining -= give;
            // A stack that got just part of its missing width stays compact until a later growth
            // completes it.
            if (std::fabs(s->getQuad().width() - s->getMinWidth()) < kEpsilon) s->uncompact();
          }
        }
        s = visibleStackContaining(q.left() - m_separatorWidth, 0.0f);
        if (s && std::find(seen.begin(), seen.end(), s) != seen.end()) break;
      }
      if (last) {
        // Read again, because the loop may have widened or shifted the last stack.
        const GUIQuad q = last->getQuad();
        setControlRect(last, q.left(), q.bottom(), q.right() + remaining, q.top());
      }
    }
  }
  // Heights are settled after the widths: bottoms stay where they are and tops follow the new row
  // height.
  for (const SmartReference<WindowStack>& s : stacks) {
    const GUIQuad& q = s->getQuad();
    setControlRect(s.get(), q.left(), q.bottom(), q.right(), quad.height() + q.bottom());
  }
  for (const SmartReference<DockSeparator>& sep : separators) {
    GUIQuad q = sep->getQuad();
    q.setPositions(q.left(), q.bottom(), q.right(), quad.height() + q.bottom());
    sep->setQuad(q);
  }
}

// Moves the border between the two stacks touching the separator, so their combined width is
// unchanged and the rest of the row stays still. The shrinking side stops at its minimum: with a
// at 220 and a minimum of 200, a drag of -50 moves the border by 20.
void WindowRow::onSeparatorDragged(DockSeparator* p_separator, float p_dx) {
  const GUIQuad& sq = p_separator->getQuad();
  WindowStack* a = visibleStackContaining(sq.left(), sq.bottom());
  WindowStack* b = visibleStackContaining(sq.right(), sq.bottom());
  if (!a || !b || a == b) return;
  const GUIQuad qa = a->getQuad(), qb = b->getQuad();
  if (p_dx <= 0.0f) {
    const float room = qa.width() - a->getMinWidth();
    // A stack at its minimum, or a compact one below it, cannot be narrowed by dragging.
    if (room <= 0.0f) return;
    const float d = std::min(-p_dx, room);
    setControlRect(a, qa.left(), qa.bottom(), qa.right() - d, qa.top());
    setControlRect(b, qb.left() - d, qb.bottom(), qb.right(), qb.top());
    if (b->isCompact() && b->getQuad().width() >= b->getMinWidth()) b->uncompact();
    moveSeparatorX(p_separator, -d);
  } else {
    const float room = qb.width() - b->getMinWidth();
    if (room <= 0.0f) return;
    const float d = std::min(p_dx, room);
    setControlRect(b, qb.left() + d, qb.bottom(), qb.right(), qb.top());
    setControlRect(a, qa.left(), qa.bottom(), qa.right() + d, qa.top());
    if (a->isCompact() && a->getQuad().width() >= a->getMinWidth()) a->uncompact();
    moveSeparatorX(p_separator, d);
  }
}

// Works from the stack's own rectangle, which it leaves unchanged. The stack may already be
// hidden, as when hideWindow calls, or still be visible, as when floatStack does, but it has to be
// in the row.
void WindowRow::releaseStackSpace(WindowStack* p_stack) {
  if (!p_stack) return;
  const GUIQuad sq = p_stack->getQuad();
  WindowStack* left = visibleStackContaining(sq.left() - m_separatorWidth, 0.0f);
  DockSeparator* sepLeft = separatorAt(sq.left() - m_separatorWidth, 0.0f);
  WindowStack* right = visibleStackContaining(sq.right() + m_separatorWidth, 0.0f);
  DockSeparator* sepRight = separatorAt(sq.right(), 0.0f);
  // One separator goes along with the stack. Releasing a stack of 200 with a separator of 3 frees
  // 203; a compact stack of 100 with a minimum of 150 takes 50 of it, and 153 go to a direct
  // neighbour.
  float freed = sq.width() + m_separatorWidth;
  // While the stack is still visible a probe may hit the stack itself, which must not receive its
  // own width.
  if (left == p_stack) left = nullptr;
  if (right == p_stack) right = nullptr;

  // Compact stacks right of it first, from the row's right end inwards.
  std::vector<const WindowStack*> seen;
  for (WindowStack* s = visibleStackContaining(quad.width(), 0.0f); s && freed > 0.0f && s != p_stack;) {
    seen.push_back(s);
    const GUIQuad q = s->getQuad();
    if (s->isCompact()) {
      const float give = std::min(s->getMinWidth() - q.width(), freed);
      if (give > 0.0f) {
        // What stands between the freed place and the compact stack slides left, which opens the
        // gap right beside that stack; it then grows into it with its right edge fixed.
        for (const SmartReference<WindowStack>& o : stacks) {
          const GUIQuad& oq = o->getQuad();
          if (o.get() != s && o.get() != p_stack && oq.left() > sq.left() && oq.left() < q.left())
            setControlRect(o.get(), oq.left() - give, oq.bottom(), oq.right() - give, oq.top());
        }
        for (const SmartReference<DockSeparator>& sep : separators) {
          const float l = sep->getQuad().left();
          if (l > sq.right() && l < q.left()) moveSeparatorX(sep.get(), -give);
        }
        setControlRect(s, q.left() - give, q.bottom(), q.right(), q.top());
        if (std::fabs(s->getQuad().width() - s->getMinWidth()) < kEpsilon) s->uncompact();
        freed -= give;
      }
    }
    // The left edge moved when the stack grew, so the next probe starts from the current rectangle
    // and not from q.
    s = visibleStackContaining(s->getQuad().left() - m_separatorWidth, 0.0f);
    if (s && std::find(seen.begin(), seen.end(), s) != seen.end()) break;
  }
  // With no left neighbour the stack led the row, so its right separator goes and the right
  // neighbour stretches back over the remaining width.
  if (!left) {
    removeSeparator(sepRight);
    if (freed > 0.0f && right) {
      // The right neighbour may have moved while compact stacks were served.
      WindowStack* r = visibleStackContaining(sq.right() + m_separatorWidth, 0.0f);
      if (!r) r = right;
      const GUIQuad q = r->getQuad();
      setControlRect(r, q.left() - freed, q.bottom(), q.right(), q.top());
    }
    return;
  }
  seen.clear();
  // Mirror of the pass above: compact stacks on the left grow rightwards, and what lies between
  // them and the freed place slides right.
  for (WindowStack* s = left; s && freed > 0.0f;) {
    seen.push_back(s);
    const GUIQuad q = s->getQuad();
    if (s->isCompact()) {
      const float give = std::min(s->getMinWidth() - q.width(), freed);
      if (give > 0.0f) {
        for (const SmartReference<WindowStack>& o : stacks) {
          const GUIQuad& oq = o->getQuad();
          if (o.get() != s && o.get() != p_stack && oq.left() > q.left() && oq.left() < sq.left())
            setControlRect(o.get(), oq.left() + give, oq.bottom(), oq.right() + give, oq.top());
        }
        for (const SmartReference<DockSeparator>& sep : separators) {
          const float l = sep->getQuad().left();
          // The bound leaves out the separator directly left of the freed place, which is removed
          // after the loop.
          if (l > q.left() && l < sq.left() - m_separatorWidth) moveSeparatorX(sep.get(), give);
        }
        setControlRect(s, q.left(), q.bottom(), q.right() + give, q.top());
        if (std::fabs(s->getQuad().width() - s->getMinWidth()) < kEpsilon) s->uncompact();
        freed -= give;
      }
    }
    s = visibleStackContaining(q.left() - m_separatorWidth, 0.0f);
    if (s && std::find(seen.begin(), seen.end(), s) != seen.end()) break;
  }
  removeSeparator(sepLeft);
  if (freed > 0.0f) {
    // The left neighbour may have been shifted or widened by the loop, so its rectangle is taken
    // afresh.
    const GUIQuad q = left->getQuad();
    setControlRect(left, q.left(), q.bottom(), q.right() + freed, q.top());
  }
}

bool WindowRow::showWindow(const std::string& p_name) {
  for (const SmartReference<WindowStack>& s : stacks) {
    if (!s->showWindow(p_name)) continue;
    // A count of 1 after showing means the stack had no visible window before. An auto stack stays
    // visible while empty, so it still has its place and needs no insertion.
    if (s->countWindows(true) == 1) {
      const bool wasHidden = s->isHidden();
      s->setHidden(false);
      // This takes the stack out of the list and may add it again, so the loop must not continue
      // and s must not be used afterwards; the return below ensures the former.
      if (wasHidden) reinsertStack(s.get());
    }
    if (collapsed && !hidden) {
      expandStacks();
      onExpandRequest();
    }
    return true;
  }
  return false;
}

bool WindowRow::hideWindow(const std::string& p_name) {
  for (const SmartReference<WindowStack>& s : stacks) {
    if (!s->hideWindow(p_name)) continue;
    // The auto stack holds its place when its last window goes: it is the part of the frame that
    // takes up size changes, and its row and column keep their rectangles for the window's return.
    if (s->countWindows(true) == 0 && !s->isAuto()) {
      // Hidden before its space is released, so the neighbour lookups no longer find it. If no
      // visible stack is left, there is nobody to give the width to.
      s->setHidden(true);
      if (countStacks(true) > 0) releaseStackSpace(s.get());
    }
    return true;
  }
  return false;
}

void WindowRow::notifyStacksHidden() {
  for (const SmartReference<WindowStack>& s : stacks)
    if (!s->isHidden()) s->onHide();
}

void WindowRow::notifyStacksDetach() {
  for (const SmartReference<WindowStack>& s : stacks) s->onDetach();
}

void WindowRow::notifyStacksRoot() {
  for (const SmartReference<WindowStack>& s : stacks) s->onRootNotify();
}

void WindowRow::collapseStacks() {
  // Has to be recorded while the row still has its full height.
  expandH = quad.height();
  for (const SmartReference<WindowStack>& s : stacks) s->collapse();
  collapsed = true;
}

void WindowRow::expandStacks() {
  if (!collapsed) return;
  for (const SmartReference<WindowStack>& s : stacks) s->expand();
  collapsed = false;
}

void WindowRow::refreshUndockButtons() {
  for (const SmartReference<WindowStack>& s : stacks) s->refreshUndockButton();
}

void WindowRow::hideUndockButtons() {
  for (const SmartReference<WindowStack>& s : stacks) s->hideUndockButton();
}

void WindowRow::clearDropHover() {
  dropHover = false;
  dropValid = false;
  for (const SmartReference<WindowStack>& s : stacks) s->clearDropHover();
}

void WindowRow::floatStack(WindowStack* p_stack, bool p_dragAlong, bool p_cursorAtLeftEdge) {
  // A stack showing no window (the auto stack whose windows are hidden) has nothing to float.
  if (!p_stack || p_stack->countWindows(true) == 0) return;
  const Control* top = this;
  while (top->parentControl()) top = top->parentControl();
  const GUIRoot* root = dynamic_cast<const GUIRoot*>(top);
  WindowDock* dock = root ? root->getDock() : nullptr;
  // Refuses to float the sole stack of a frame: one visible column, one stack in this row, and
  // just one row with visible stacks in the dock.
  if (dock && dock->columnCount(true) == 1 && stacks.size() == 1) {
    uint32_t rowsWithStacks = 0;
    for (const SmartReference<WindowColumn>& c : dock->getColumns())
      if (!c->isHidden())
        for (const SmartReference<WindowRow>& r : c->getRows()) rowsWithStacks += r->countStacks(true) > 0 ? 1 : 0;
    if (rowsWithStacks == 1) return;
  }
  // Keeps the stack alive between leaving the row and entering its new frame.
  SmartReference<WindowStack> keep(p_stack);
  // Must come before removeStack and before the resize below, since the neighbours are found from
  // the rectangle the stack has in the row.
  if (countStacks(true) > 1) releaseStackSpace(p_stack);
  removeStack(p_stack);
  p_stack->expand();
  const GUIQuad q = p_stack->getQuad();
  setControlRect(p_stack, q.left(), q.bottom(), q.left() + p_stack->getPreferredWidth(),
                 q.bottom() + p_stack->getPreferredHeight());
  p_stack->uncompact();
  p_stack->hideUndockButton();
  UIFrame* frame = UIFrame::openStackFrame(p_stack, true, true, p_cursorAtLeftEdge, true, true);
  // The button is still held, so the new frame's title bar takes over the mouse and the frame
  // moves on with the cursor.
  if (frame && p_dragAlong) {
    if (Control* caption = frame->getRoot() ? frame->getRoot()->getTitleBar() : nullptr)
      captureMouse(SmartReference<Control>(caption));
    frame->startMoveAtCursor();
  }
  // Reported last, when the stack already sits in its own frame.
  if (countStacks(true) == 0) onEmptied(p_dragAlong);
}

void WindowRow::captureLayout(RowLayout& r_record) const {
  r_record.x = saturateToInt32(quad.left());
  r_record.y = saturateToInt32(quad.bottom());
  r_record.width = saturateToInt32(quad.width());
  r_record.height = saturateToInt32(quad.height());
  r_record.visible = !hidden;
  r_record.collapsed = collapsed;
  r_record.expandH = saturateToInt32(expandH);
  // A reused record would otherwise keep its old stacks. Hidden stacks are recorded as well.
  r_record.stacks.clear();
  for (const SmartReference<WindowStack>& s : stacks) {
    r_record.stacks.emplace_back();
    s->captureLayout(r_record.stacks.back());
  }
}

void WindowRow::drawSelf() {
  // An expanded row paints nothing itself; a collapsed one shows a strip 4 units high along its
  // bottom edge.
  if (!collapsed) return;
  GUIQuad strip;
  strip.setRect(quad.left(), quad.bottom(), quad.right(), quad.bottom() + 4.0f);
  drawSkin(backgroundImage.get(), strip);
}

void WindowRow::drawOverlay() {
  if (dropHover) drawSkin(dropValid ? hoverValidImage.get() : hoverInvalidImage.get(), dropQuad);
}

}  // namespace orvo
