/*
 * Draws a horizontal row of selectable tabs and turns mouse input on them into selection,
 * reordering, scrolling and in-place renaming. Input climbs through callbacks: a Tab reports raw
 * presses to its TabShelf, which updates selection and drag state and then reports to the TabBar,
 * which forwards to its owner. The tabs' quads are the shared state: their left edges encode both
 * the screen order and the scroll offset, so operations that change the row shift quads and leave
 * the vector's order alone. After a change in labels or visibility the bar runs its setQuad again
 * to decide whether the scroll buttons are needed.
 */
#include "gui/tabs.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "gui/framegui.h"
#include "gui/guiclock.h"
#include "gui/guidraw.h"
#include "gui/textdraw.h"
#include "gui/textlayout.h"
#include "cpr/mat.h"

namespace orvo {

namespace {

constexpr float kDoubleClickWindow = 0.33f;
constexpr float kEpsilon = 1.1920929e-7f;

// Point sampling picks the nearest texel, which keeps the thin borders of the nine-slice images
// sharp.
SmartReference<TextureResource> loadTabSkin(const char* p_name) {
  cpr::TextureDesc desc;
  desc.sRGB = 1;
  desc.sampler.minifyFilter = cpr::FILTER_POINT;
  desc.sampler.magnifyFilter = cpr::FILTER_POINT;
  return loadControlImage(p_name, desc);
}

// Tabs held elsewhere (the input dispatcher) must not call back into a shelf they left.
void unbindTab(Tab* p_tab) {
  p_tab->onPress = nullptr;
  p_tab->onRelease = nullptr;
  p_tab->onDrag = nullptr;
  p_tab->onDoubleClick = nullptr;
}

void moveX(Control* p_control, float p_dx) {
  GUIQuad q = p_control->getQuad();
  q.translate(p_dx, 0.0f);
  p_control->setQuad(q);
}

GUIQuad rectQuad(float p_x0, float p_y0, float p_x1, float p_y1) {
  GUIQuad q;
  q.setRect(p_x0, p_y0, p_x1, p_y1);
  return q;
}

}  // namespace

// --- Tab ---

Tab::Tab()
    : normalSkin(loadTabSkin("tabselectorbutton.tga")),
      pressedSkin(loadTabSkin("tabselectorbuttonpressed.tga")),
      hoverSkin(loadTabSkin("tabselectorbuttonhover.tga")) {}

Tab::~Tab() { normalSkin = pressedSkin = hoverSkin = nullptr; }

void Tab::animateSelf() { doubleClickTimer -= guiFrameTime(); }

void Tab::drawSelf() {
  // The pressed skin marks the selected tab, not a held mouse button, and selection wins over
  // hovering.
  TextureResource* skin = selected ? pressedSkin.get() : tabHovered ? hoverSkin.get() : normalSkin.get();
  if (skin && normalSkin) {
    GUIDraw::bindProgram(&skin->texture(), 0);
    // The three skins are sliced by the normal skin's size, so nothing is drawn without it, even
    // when another skin is the one bound.
    GUIDraw::drawNineSlice(quad, static_cast<int>(normalSkin->desc().width),
                           static_cast<int>(normalSkin->desc().height), true);
    GUIDraw::flush();
  }
  // A tab narrower than its label (a lone tab in a narrow window) shows it shortened.
  const float margin = measureTextWidth(textStyle, "__");
  // The margins match those in naturalTabWidth, so a tab at its natural width has room for its
  // label. With a margin of 8 and a label of 40.3, the width is 57 and the room 41: shown whole.
  // Narrowed to 50 the room is 34, and the label is shortened. The half unit of slack keeps
  // rounding from shortening a label that fits.
  const float room = quad.width() - 2.0f * margin;
  const std::string shown = measureTextWidth(textStyle, text.c_str()) > room + 0.5f ? elideText(textStyle, text, room) : text;
  cpr::Mat::push();
  cpr::Mat::translate2D(quad.left() + margin, quad.bottom() + (quad.height() - textStyle.getLineHeight()) * 0.5f);
  drawFormattedText(textStyle, "%s", shown.c_str());
  cpr::Mat::pop();
}

void Tab::onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) {
  // The callbacks may drop the tab from its shelf; this reference keeps the object alive until the
  // handler returns.
  SmartReference<Control> keep(this);
  // The window is timed by the presses' own times, so that a slow pass neither splits nor
  // makes a double click.
  const double at = p_input.pressTime(p_button);
  // Reported before the double-click test, so on a left double click the shelf has already
  // selected this tab when onDoubleClick runs.
  onPress(p_button, p_x, p_y);
  // A double click does not move the start of the window. With a left press at 10.0, presses at
  // 10.2 and 10.3 both count as double clicks, and a left press at 10.4 opens a new window. The
  // second press may be of another button. The initial start of -1.0e9 keeps a first press from
  // counting.
  if (at - doubleClickStart < kDoubleClickWindow) {
    onDoubleClick();
  } else if (p_button == LEFT) {
    doubleClickTimer = kDoubleClickWindow;
    doubleClickStart = at;
  }
}

void Tab::onMouseUp(MouseButton, float, float, const Input&) {
  SmartReference<Control> keep(this);
  onRelease();
}

void Tab::onMouseDrag(MouseButton, float p_x, float p_y, float, float, const Input&) {
  SmartReference<Control> keep(this);
  onDrag(p_x, p_y);
}

// --- TabShelf ---

TabShelf::TabShelf() : skin(loadTabSkin("tabselectorbutton.tga")) {}

TabShelf::~TabShelf() {
  for (const SmartReference<Tab>& tab : tabs) unbindTab(tab.get());
  tabs.clear();
  skin = nullptr;
}

// The 24 units stand in for the image's height when the skin is null.
float TabShelf::tabHeight() const { return skin ? static_cast<float>(skin->desc().height) : 24.0f; }

void TabShelf::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  float sum = 0.0f;
  uint32_t count = 0;
  for (const SmartReference<Tab>& tab : tabs) {
    if (tab->isHidden()) continue;
    sum += tab->getQuad().width();
    ++count;
  }
  // Gaps lie between tabs, so there is one fewer than there are visible tabs: widths 40, 50 and 60
  // give 150 + 3 - 1 = 152.
  r_width = sum + static_cast<float>(count) - 1.0f;
  r_height = tabHeight();
  r_stretchX = stretchX;
  r_stretchY = stretchY;
}

void TabShelf::animateSelf() { doubleClickTimer -= guiFrameTime(); }

void TabShelf::drawSelf() {
  float x = quad.left(), y = quad.bottom();
  // The quad is in the parent's space while the scissor is given in root space. Negative values
  // are raised to 0 before the casts, because converting a negative float to an unsigned integer
  // is undefined.
  if (parent) Control::toRoot(parent, x, y);
  const GUIRect rect{static_cast<uint32_t>(std::max(0.0f, x)), static_cast<uint32_t>(std::max(0.0f, y)),
                     static_cast<uint32_t>(std::max(0.0f, quad.width())),
                     static_cast<uint32_t>(std::max(0.0f, quad.height()))};
  GUIDraw::pushScissor(rect, true);
  // Pairs the push with the pop in drawOverlay, which does nothing unless a push is outstanding.
  m_scissorPushed = true;
}

void TabShelf::drawOverlay() {
  if (!m_scissorPushed) return;
  m_scissorPushed = false;
  GUIDraw::popScissor();
}

// Uses the shelf's own window, separate from those of the tabs, so a press on a tab followed by
// one on the background does not combine into a double click. A left press on a shelf without tabs
// opens no window.
void TabShelf::onMouseDown(MouseButton p_button, float, float, const Input& p_input) {
  const double at = p_input.pressTime(p_button);
  if (at - doubleClickStart < kDoubleClickWindow) {
    onBackgroundDoubleClick();
  } else if (p_button == LEFT && !tabs.empty()) {
    doubleClickTimer = kDoubleClickWindow;
    doubleClickStart = at;
  }
}

// The new tab goes one unit right of the rightmost visible tab, wherever scrolling has put it;
// hidden tabs do not count. Position and width are rounded up to whole units: a last right edge of
// 100 puts the tab at 101. Names must be unique, since the selection at the end goes by name and
// takes the first match.
Tab* TabShelf::addTab(const char* p_label, const char* p_name) {
  float x = 0.0f;
  const Tab* last = nullptr;
  for (const SmartReference<Tab>& tab : tabs)
    if (!tab->isHidden() && (!last || tab->getQuad().left() > last->getQuad().left())) last = tab.get();
  if (last) x = last->getQuad().right() + 1.0f;
  x = std::ceil(x);
  const char* label = p_label ? p_label : "";
  const float width = std::ceil(2.0f * measureTextWidth(textStyle, "__") + measureTextWidth(textStyle, label));

  SmartReference<Tab> tab(new Tab);
  tab->setText(label);
  tab->setName(p_name ? p_name : "");
  tab->setQuad(rectQuad(x, 0.0f, x + width, tabHeight()));
  // A tab is registered twice, as a child and in the tabs vector; removal has to undo both.
  addChild(SmartReference<Control>(tab.get()));
  // The callbacks capture a plain pointer, because a counted reference stored inside the tab
  // itself would form a cycle and keep it from ever being freed.
  Tab* raw = tab.get();
  tab->onPress = [this, raw](Control::MouseButton p_button, float p_x, float p_y) { onTabPressed(raw, p_button, p_x, p_y); };
  tab->onRelease = [this, raw] { onTabReleased(raw); };
  tab->onDrag = [this, raw](float p_x, float p_y) { onTabDragged(raw, p_x, p_y); };
  tab->onDoubleClick = [this, raw] { onTabDoubleClick(raw); };
  tabs.push_back(tab);
  selectTabByName(raw->getName());
  return raw;
}

float TabShelf::naturalTabWidth(const std::string& p_label) const {
  return std::ceil(2.0f * measureTextWidth(textStyle, "__") + measureTextWidth(textStyle, p_label.c_str()));
}

// Keeps the left edge and shifts whatever starts at or beyond the old right edge, hidden tabs
// included, so the gaps survive. Widening a tab from 0..50 to 0..60 moves its neighbour from 51 to
// 61. The old quad is copied first because the comparison needs the edge from before the change.
void TabShelf::setTabWidth(Tab* p_tab, float p_width) {
  const GUIQuad old = p_tab->getQuad();
  if (old.width() == p_width) return;
  const float shift = p_width - old.width();
  p_tab->setQuad(rectQuad(old.left(), old.bottom(), old.left() + p_width, old.top()));
  for (const SmartReference<Tab>& tab : tabs) {
    if (!tab || tab.get() == p_tab) continue;
    const GUIQuad q = tab->getQuad();
    if (q.left() >= old.right()) tab->setQuad(rectQuad(q.left() + shift, q.bottom(), q.right() + shift, q.top()));
  }
}

void TabShelf::fitTabs(float p_width) {
  const bool alone = visibleTabCount() == 1;
  for (const SmartReference<Tab>& tab : tabs) {
    if (!tab) continue;
    // The width is worked out from the label each time, not from the current width, so a narrowed
    // tab grows back when the bar widens or a second tab appears.
    float width = naturalTabWidth(tab->getText());
    // A natural width of 120 with 79.5 available becomes 79. The lower bound of 1 keeps the quad
    // from collapsing or inverting when the available width is zero or negative.
    if (alone && !tab->isHidden()) width = std::max(std::min(width, std::floor(p_width)), 1.0f);
    setTabWidth(tab.get(), width);
  }
}

bool TabShelf::setTabLabel(const std::string& p_name, const std::string& p_label) {
  Tab* found = nullptr;
  for (const SmartReference<Tab>& tab : tabs)
    if (tab && tab->getName() == p_name) {
      found = tab.get();
      break;
    }
  if (!found) return false;
  // An unchanged label is a success and leaves the width alone, including one narrowed by fitTabs.
  if (found->getText() == p_label) return true;
  const GUIQuad old = found->getQuad();
  const float width = std::ceil(2.0f * measureTextWidth(textStyle, "__") + measureTextWidth(textStyle, p_label.c_str()));
  const float shift = width - old.width();
  found->setText(p_label.c_str());
  found->setQuad(rectQuad(old.left(), old.bottom(), old.left() + width, old.top()));
  for (const SmartReference<Tab>& tab : tabs) {
    if (!tab || tab.get() == found) continue;
    const GUIQuad q = tab->getQuad();
    if (q.left() >= old.right()) tab->setQuad(rectQuad(q.left() + shift, q.bottom(), q.right() + shift, q.top()));
  }
  return true;
}

void TabShelf::selectTabByName(const std::string& p_name) {
  Tab* found = nullptr;
  for (const SmartReference<Tab>& tab : tabs) {
    if (tab->getName() == p_name) {
      found = tab.get();
      break;
    }
  }
  // An unknown name leaves the current selection as it is, because the deselecting comes after
  // this test.
  if (!found) return;
  deselectAll();
  found->setSelected(true);
}

void TabShelf::deselectAll() {
  for (const SmartReference<Tab>& tab : tabs) tab->setSelected(false);
}

Tab* TabShelf::getSelectedTab() const {
  for (auto it = tabs.rbegin(); it != tabs.rend(); ++it)
    if ((*it)->isSelected()) return it->get();
  return nullptr;
}

Tab* TabShelf::tabAt(float p_x, float p_y) const {
  // Rewrites the two parameters in place, from root space to the shelf space in which the tabs'
  // quads lie.
  Control::toLocal(this, p_x, p_y);
  for (auto it = tabs.rbegin(); it != tabs.rend(); ++it)
    if ((*it)->getQuad().contains(p_x, p_y)) return it->get();
  return nullptr;
}

bool TabShelf::hasTab(const std::string& p_name, bool p_visibleOnly) const {
  for (const SmartReference<Tab>& tab : tabs)
    if (tab->getName() == p_name && (!p_visibleOnly || !tab->isHidden())) return true;
  return false;
}

uint32_t TabShelf::visibleTabCount() const {
  uint32_t count = 0;
  for (const SmartReference<Tab>& tab : tabs) count += tab->isHidden() ? 0 : 1;
  return count;
}

float TabShelf::visibleTabsWidth() const {
  float sum = 0.0f;
  uint32_t count = 0;
  for (const SmartReference<Tab>& tab : tabs) {
    if (tab->isHidden()) continue;
    sum += tab->getQuad().width();
    ++count;
  }
  // The same sum as in getLayoutSize, rounded up; TabBar::setQuad compares it with its own width
  // to choose between its two layouts.
  return std::ceil(sum + static_cast<float>(count) - 1.0f);
}

// Compares left edges because the vector keeps creation order, which dragging does not change.
Tab* TabShelf::firstVisibleTab() const {
  Tab* first = nullptr;
  for (const SmartReference<Tab>& tab : tabs)
    if (!tab->isHidden() && (!first || tab->getQuad().left() < first->getQuad().left())) first = tab.get();
  return first;
}

void TabShelf::onTabPressed(Tab* p_tab, MouseButton p_button, float p_x, float p_y) {
  if (p_button == LEFT && !tabs.empty()) {
    pressX = p_x;
    pressY = p_y;
    // Kept in the coordinates the mouse events deliver, not in shelf space, since dragTab needs
    // nothing but differences between successive positions.
    lastDragX = p_x;
    dragging = true;
    deselectAll();
    p_tab->setSelected(true);
    // Must come before slotQuad is taken: scrolling moves the tab, and the slot has to be its
    // resting place after that.
    if (p_tab->getQuad().right() > quad.width() || p_tab->getQuad().left() < 0.0f) scrollToSelected();
    slotQuad = p_tab->getQuad();
    onTabSelected(p_tab);
  }
  // Reported for any button, and after onTabSelected on a left press.
  onTabPress();
}

void TabShelf::onTabReleased(Tab* p_tab) {
  // Drops the tab into its slot: with the slot at 101 and the tab dragged to 130 it moves by -29.
  // After endDrag the tab stays where it is.
  if (dragging) moveX(p_tab, slotQuad.left() - p_tab->getQuad().left());
  pressX = 0.0f;
  lastDragX = 0.0f;
  dragging = false;
  onTabRelease();
}

void TabShelf::onTabDragged(Tab* p_tab, float p_x, float p_y) {
  onTabDrag();
  float lx = p_x, ly = p_y;
  Control::toLocal(this, lx, ly);
  // Tested after onTabDrag, so a callback that calls endDrag stops the move at once.
  if (!dragging) return;
  // The pointer may stray 25 units sideways and 15 vertically before the tab counts as dragged
  // out. For a shelf 300 wide that is -25 to 325. The callback repeats with each drag event out
  // there until dragging is cleared, for example by endDrag.
  if (lx < -25.0f || lx > quad.width() + 25.0f || ly < -15.0f || ly > quad.height() + 15.0f) {
    onTabDragOut();
    return;
  }
  if (visibleTabCount() > 1) dragTab(p_tab, p_x);
}

// Moves the tab with the pointer and swaps it with at most one neighbour per call. slotQuad is the
// place the tab will take on release, and it shifts with each swap.
void TabShelf::dragTab(Tab* p_tab, float p_x) {
  float lx = p_x, ly = 0.0f;
  Control::toLocal(this, lx, ly);
  // Returning before lastDragX is updated means the first move back inside covers the whole
  // skipped distance, and the tab catches up with the pointer.
  if (lx < 0.0f || lx > quad.width()) return;
  Tab* before = nullptr;
  Tab* after = nullptr;
  // Neighbours are sought around the slot rather than the tab's current position, which no longer
  // matches its place in the row during a drag.
  const float slot = slotQuad.left();
  for (const SmartReference<Tab>& tab : tabs) {
    if (tab.get() == p_tab || tab->isHidden()) continue;
    const float left = tab->getQuad().left();
    if (left < slot && (!before || left > before->getQuad().left())) before = tab.get();
    if (left > slot && (!after || left < after->getQuad().left())) after = tab.get();
  }
  const float dx = p_x - lastDragX;
  moveX(p_tab, dx);
  // Drawn above the other tabs from now on.
  SmartReference<Control> held(p_tab);
  // The extra reference in held keeps the tab alive between its removal and its return as a child.
  removeChild(SmartReference<Control>(held));
  addChild(SmartReference<Control>(held));
  const float width = p_tab->getQuad().width();
  // The swap happens once the dragged tab's left edge reaches the neighbour's. With A at 0..40 and
  // B at 41..91, dragging B to 0 moves A by 51 to 51..91 and the slot by -41 to 0, so the row is
  // again gapless but for the one-unit spacing.
  if (dx < 0.0f && before && before->getQuad().left() >= p_tab->getQuad().left()) {
    moveX(before, width + 1.0f);
    slotQuad.translate(-(before->getQuad().width() + 1.0f), 0.0f);
  }
  // The mirror case compares right edges: dragging A until its right edge reaches 91 moves B by
  // -41 to 0 and the slot by 51 to 51.
  if (dx > 0.0f && after && p_tab->getQuad().right() >= after->getQuad().right()) {
    moveX(after, -(width + 1.0f));
    slotQuad.translate(after->getQuad().width() + 1.0f, 0.0f);
  }
  lastDragX = p_x;
}

void TabShelf::showTab(const std::string& p_name) {
  Tab* shown = nullptr;
  for (const SmartReference<Tab>& tab : tabs) {
    if (tab->getName() == p_name) {
      shown = tab.get();
      break;
    }
  }
  if (!shown) return;
  // A hidden tab keeps a left edge, which is used here to find its old neighbours. The room is
  // made before it is unhidden.
  if (shown->isHidden() && visibleTabCount() > 0) {
    const float left = shown->getQuad().left(), step = shown->getQuad().width() + 1.0f;
    Tab* prev = nullptr;
    for (const SmartReference<Tab>& tab : tabs) {
      if (tab.get() == shown || tab->isHidden()) continue;
      const float l = tab->getQuad().left();
      if (l < left && (!prev || l > prev->getQuad().left())) prev = tab.get();
    }
    // The tab returns just after the nearest visible tab to its left. With A at 0..40, C at 41 and
    // a hidden B of width 50 also at 41, A is that neighbour: C moves by 51 to 92 and B lands at
    // 41.
    if (prev) {
      const float prevLeft = prev->getQuad().left();
      for (const SmartReference<Tab>& tab : tabs)
        if (tab.get() != shown && tab->getQuad().left() > prevLeft) moveX(tab.get(), step);
      moveX(shown, prev->getQuad().right() + 1.0f - shown->getQuad().left());
    } else {
      // With no visible tab to its left, the shown one takes position 0 and the others make room.
      for (const SmartReference<Tab>& tab : tabs)
        if (tab.get() != shown) moveX(tab.get(), step);
      moveX(shown, -shown->getQuad().left());
    }
  }
  shown->setHidden(false);
  selectTabByName(p_name);
}

void TabShelf::showTabByLabel(const std::string& p_label) {
  for (const SmartReference<Tab>& tab : tabs) {
    if (tab->getText() == p_label) {
      const std::string name = tab->getName();
      showTab(name);
      return;
    }
  }
}

void TabShelf::hideTab(const std::string& p_label) {
  Tab* hidden = nullptr;
  for (const SmartReference<Tab>& tab : tabs) {
    // Hidden tabs are skipped, so when several share the label, repeated calls hide them one after
    // another.
    if (!tab->isHidden() && tab->getText() == p_label) {
      hidden = tab.get();
      break;
    }
  }
  if (!hidden) return;
  const bool wasSelected = hidden->isSelected();
  hidden->setHidden(true);
  hidden->setSelected(false);
  // Closes the gap: hiding B at 41..91 moves C from 92 to 41. B's own edge stays at 41 for showTab
  // to use.
  const float left = hidden->getQuad().left(), step = hidden->getQuad().width() + 1.0f;
  for (const SmartReference<Tab>& tab : tabs)
    if (tab->getQuad().left() > left) moveX(tab.get(), -step);
  // The tab is already hidden by now, so firstVisibleTab cannot pick it again. The selection moves
  // without an onTabSelected call.
  if (wasSelected)
    if (Tab* first = firstVisibleTab()) selectTabByName(first->getName());
}

void TabShelf::removeSelectedTab() {
  Tab* selectedTab = getSelectedTab();
  if (!selectedTab) return;
  // Keeps the tab alive after it leaves the child list and the vector, as its callbacks are still
  // to be cleared.
  SmartReference<Tab> removed(selectedTab);
  const GUIQuad gap = removed->getQuad();
  removeChild(SmartReference<Control>(removed.get()));
  tabs.erase(std::find(tabs.begin(), tabs.end(), removed));
  unbindTab(removed.get());
  // The gap closes at the removed tab's own place.
  for (const SmartReference<Tab>& tab : tabs)
    if (tab->getQuad().left() > gap.left()) moveX(tab.get(), -(gap.width() + 1.0f));
  if (Tab* first = firstVisibleTab()) selectTabByName(first->getName());
}

void TabShelf::removeAllTabs() {
  for (const SmartReference<Tab>& tab : tabs) {
    removeChild(SmartReference<Control>(tab.get()));
    unbindTab(tab.get());
  }
  tabs.clear();
}

// A positive distance moves the row right and reveals earlier tabs, a negative one reveals later
// tabs.
void TabShelf::scrollBy(float p_dx) {
  if (tabs.empty()) return;
  float lo = std::numeric_limits<float>::infinity(), hi = 0.0f;
  for (const SmartReference<Tab>& tab : tabs) {
    if (tab->isHidden()) continue;
    lo = std::min(lo, tab->getQuad().left());
    hi = std::max(hi, tab->getQuad().right());
  }
  if (p_dx > 0.0f && std::fabs(lo) < kEpsilon) return;
  // Scrolling left ends once the last visible right edge is inside the shelf. The step is not
  // trimmed: with a width of 200 and an edge at 203, a step of -5 gives 198, and the next call
  // does nothing.
  if (p_dx < 0.0f && quad.width() > hi) return;
  // Hidden tabs move too, which keeps their remembered places right in relation to the row.
  for (const SmartReference<Tab>& tab : tabs) moveX(tab.get(), p_dx);
}

void TabShelf::scrollToSelected() {
  Tab* tab = nullptr;
  for (const SmartReference<Tab>& t : tabs) {
    if (t->isSelected()) {
      tab = t.get();
      break;
    }
  }
  // A selected tab with an empty label is not scrolled to.
  if (!tab || tab->getText()[0] == '\0') return;
  // One direction, chosen once (a tab wider than the shelf would otherwise swing back and
  // forth); each step must move the tab, and a step that cannot (a hidden selected tab past an
  // empty row) ends the walk.
  const float step = tab->getQuad().right() > quad.width() ? -5.0f : tab->getQuad().left() < 0.0f ? 5.0f : 0.0f;
  // In a shelf 200 wide, a tab ending at 212 takes three steps of -5, through 207 and 202 to 197.
  while (step != 0.0f) {
    const float before = tab->getQuad().left();
    if (step < 0.0f ? !(tab->getQuad().right() > quad.width()) : !(tab->getQuad().left() < 0.0f)) return;
    scrollBy(step);
    if (tab->getQuad().left() == before) return;
  }
}

void TabShelf::snapToStart() {
  float lo = std::numeric_limits<float>::infinity();
  for (const SmartReference<Tab>& tab : tabs)
    if (!tab->isHidden()) lo = std::min(lo, tab->getQuad().left());
  // Pulls back a row that starts left of 0, such as one at -15, which moves by 15. With no visible
  // tab lo stays infinite and nothing moves.
  if (!(lo < 0.0f)) return;
  for (const SmartReference<Tab>& tab : tabs) moveX(tab.get(), -lo);
}

std::string TabShelf::tabOrderString() const {
  std::vector<const Tab*> visible;
  for (const SmartReference<Tab>& tab : tabs)
    if (!tab->isHidden()) visible.push_back(tab.get());
  std::stable_sort(visible.begin(), visible.end(),
                   [](const Tab* a, const Tab* b) { return a->getQuad().left() < b->getQuad().left(); });
  std::string out;
  for (size_t i = 0; i < visible.size(); ++i) {
    // Of visible tabs sharing a left edge, the first created is listed and the others are left
    // out; the stable sort guarantees that order.
    if (i > 0 && visible[i]->getQuad().left() == visible[i - 1]->getQuad().left()) continue;
    out += visible[i]->getText();
    out += ';';
  }
  return out;
}

// --- TabBar ---

TabBar::TabBar()
    : shelf(new TabShelf),
      scrollLeftButton(new Button(nullptr)),
      scrollRightButton(new Button(nullptr)),
      background(loadTabSkin("tabselectorbg.tga")) {
  // The forwarders look up the bar's callbacks when they fire, so the owner may assign them after
  // construction.
  shelf->onTabPress = [this] { onTabPress(); };
  shelf->onTabRelease = [this] { onTabRelease(); };
  shelf->onTabDrag = [this] { onTabDrag(); };
  shelf->onTabDoubleClick = [this](Tab* p_tab) {
    // The owner's callback may release the bar, which beginRename still needs afterwards.
    SmartReference<Control> keep(this);
    onDoubleClick(p_tab);
    if (renameOnDoubleClick && p_tab) beginRename(p_tab);
  };
  shelf->onBackgroundDoubleClick = [this] { onDoubleClick(nullptr); };
  shelf->onTabSelected = [this](const Tab* p_tab) { onTabSelected(p_tab); };
  shelf->onTabDragOut = [this] { onTabDragOut(); };
  scrollLeftButton->setIcon(loadControlImageClamped("scrolltableft.tga"));
  scrollRightButton->setIcon(loadControlImageClamped("scrolltabright.tga"));
  scrollLeftButton->setFlat(true);
  scrollRightButton->setFlat(true);
  addChild(SmartReference<Control>(shelf.get()));
  addChild(SmartReference<Control>(scrollLeftButton.get()));
  addChild(SmartReference<Control>(scrollRightButton.get()));
  // The box is a child of the bar just while a rename is open: beginRename adds it and
  // commitRename removes it.
  renameBox = new TextBox;
  renameBox->setHidden(true);
  renameBox->bindString(&renameText);
  renameBox->onChange = [this](Control*) { commitRename(); };
}

void TabBar::beginRename(Tab* p_tab) {
  addChild(SmartReference<Control>(renameBox.get()));
  const GUIQuad& t = p_tab->getQuad();
  // Inset by 7 units at the sides and 3 above and below. Tabs have bottom 0, so the height serves
  // as the top edge: a tab at 41..91, 24 high, gives a box of 48..84 by 3..21.
  renameBox->setQuad(rectQuad(t.left() + 7.0f, t.bottom() + 3.0f, t.right() - 7.0f, t.height() - 3.0f));
  renameText = p_tab->getText();
  renameBox->bindString(&renameText);
  renameBox->setHidden(false);
  setKeyboardFocus(SmartReference<Control>(renameBox.get()));
  renameBox->selectAll();
}

void TabBar::commitRename() {
  // The hidden flag marks a finished rename. It is set before the focus change and the removal, so
  // a further onChange raised by either returns here and the rename is reported once.
  if (renameBox->isHidden()) return;
  SmartReference<Control> keep(this);
  renameBox->setHidden(true);
  if (renameBox->hasFocus(false)) setKeyboardFocus(SmartReference<Control>(this));
  removeChild(SmartReference<Control>(renameBox.get()));
  const Tab* tab = getSelectedTab();
  // The old label is passed as its own string, so it stays intact if the owner relabels the tab
  // inside the callback.
  if (tab) onTabRenamed(std::string(tab->getText()), renameText);
}

TabBar::~TabBar() {
  // The box's callback captures this bar, and the box may outlive it through another reference.
  renameBox->onChange = nullptr;
  // The shelf's forwarders point at this bar.
  shelf->onTabPress = nullptr;
  shelf->onTabRelease = nullptr;
  shelf->onTabDrag = nullptr;
  shelf->onTabDoubleClick = nullptr;
  shelf->onBackgroundDoubleClick = nullptr;
  shelf->onTabSelected = nullptr;
  shelf->onTabDragOut = nullptr;
}

void TabBar::setQuad(const GUIQuad& p_quad) {
  quad = p_quad;
  const float width = quad.width(), height = quad.height();
  // A lone tab has nothing to scroll to: it is narrowed to the bar instead.
  shelf->fitTabs(width - 1.0f);
  // Needs the widths fitTabs has just set: a lone tab has been cut to at most the bar's width less
  // 1, so in a bar of ordinary size it takes this branch and shows no buttons.
  if (shelf->visibleTabsWidth() <= width) {
    scrollLeftButton->setHidden(true);
    scrollRightButton->setHidden(true);
    shelf->setQuad(rectQuad(0.0f, 0.0f, width - 1.0f, height));
    shelf->snapToStart();
    return;
  }
  float w = 0.0f, h = 0.0f;
  bool sx = false, sy = false;
  // The left button's width serves for both. With 16 units in a bar of 300, the buttons take 0..16
  // and 284..300 and the shelf 17..283.
  scrollLeftButton->getLayoutSize(w, h, sx, sy);
  scrollLeftButton->setQuad(rectQuad(0.0f, 0.0f, w, height));
  scrollLeftButton->setHidden(false);
  scrollRightButton->setQuad(rectQuad(width - w, 0.0f, width, height));
  scrollRightButton->setHidden(false);
  shelf->setQuad(rectQuad(w + 1.0f, 0.0f, width - w - 1.0f, height));
  // The order matters: the row first returns to its start, then scrolls as far as the selected tab
  // needs. A new layout therefore discards the user's own scrolling.
  shelf->snapToStart();
  shelf->scrollToSelected();
}

void TabBar::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  shelf->getLayoutSize(r_width, r_height, r_stretchX, r_stretchY);
}

void TabBar::animateSelf() {
  if (scrollLeftButton->isPressed()) {
    // The left button moves the row right, bringing earlier tabs into view.
    shelf->scrollBy(5.0f);
  } else if (scrollRightButton->isPressed()) {
    shelf->scrollBy(-5.0f);
  }
}

void TabBar::drawSelf() {
  if (!background) return;
  GUIDraw::bindProgram(&background->texture(), 0);
  GUIDraw::drawNineSlice(quad, static_cast<int>(background->desc().width), static_cast<int>(background->desc().height),
                         true);
  GUIDraw::flush();
}

Tab* TabBar::addTab(const char* p_label, const char* p_name) {
  Tab* tab = shelf->addTab(p_label, p_name);
  shelf->scrollToSelected();
  return tab;
}

bool TabBar::setTabLabel(const std::string& p_name, const std::string& p_label) {
  if (!shelf->setTabLabel(p_name, p_label)) return false;
  // Lays the bar out again in place, as the new width may add or remove the scroll buttons. A copy
  // is passed because setQuad assigns its reference parameter to this same member.
  setQuad(GUIQuad(quad));
  return true;
}

void TabBar::showTab(const std::string& p_name) {
  shelf->showTab(p_name);
  setQuad(GUIQuad(quad));
  shelf->scrollToSelected();
}

void TabBar::showTabByLabel(const std::string& p_label) {
  shelf->showTabByLabel(p_label);
  setQuad(GUIQuad(quad));
  shelf->scrollToSelected();
}

void TabBar::hideTab(const std::string& p_label) {
  shelf->hideTab(p_label);
  // With one tab fewer the row may fit again, in which case the scroll buttons go.
  setQuad(GUIQuad(quad));
}

}  // namespace orvo
