/*
 * Holds several windows in one rectangle under a shared header, showing one at a time. The windows
 * list, the tabs in the tab bar and the child list have to agree, so adding, hiding, merging and
 * tearing off update them together. Header input arrives through callbacks set in the constructor
 * and either switches windows, moves the surrounding frame, or leaves through requestFloat,
 * requestCollapse and requestExpand. Windows are children only while the stack is neither
 * collapsed nor compact, though they stay in the list throughout. Methods that change the header
 * finish by calling setQuad with the current rectangle to lay everything out again.
 */
#include "gui/windowstack.h"

#include <algorithm>
#include <cmath>

#include "core/smallops.h"
#include "gui/framegui.h"
#include "gui/guidraw.h"
#include "gui/guiroot.h"
#include "gui/textdraw.h"
#include "gui/textlayout.h"
#include "gui/uiframe.h"
#include "gui/windowdock.h"
#include "gui/windowrow.h"
#include "cpr/mat.h"

namespace orvo {

// The callbacks capture a bare this, so they are valid only while the stack lives; the destructor
// clears each of them.
WindowStack::WindowStack()
    : tabBar(new TabBar),
      grabHandle(new GrabHandle),
      hoverValidImage(loadControlImageSRGB("hovervalid.tga")),
      hoverInvalidImage(loadControlImageSRGB("hoverinvalid.tga")),
      headerImage(loadControlImageSRGB("tabselectorbg.tga")),
      compactImage(loadControlImageSRGB("windowbg.tga")),
      undockImage(loadControlImageClamped("windowstackundock.tga")),
      undockButton(new Button(nullptr)) {
  addChild(SmartReference<Control>(tabBar.get()));
  tabBar->onTabPress = [this] {
    if (collapsedV) {
      // A press on a collapsed stack asks for expansion, so the tab drag that the press started is
      // ended first.
      tabBar->endDrag();
      requestExpand();
    }
    beginFrameDrag();
  };
  tabBar->onTabDrag = [this] { continueFrameDrag(); };
  tabBar->onTabRelease = [this] { endFrameDrag(); };
  tabBar->onDoubleClick = [this](Tab*) {
    if (collapsedV) {
      requestExpand();
    } else {
      requestCollapse();
    }
  };
  tabBar->onTabSelected = [this](const Tab* p_tab) {
    for (const SmartReference<Window>& w : windows) {
      // Tabs are matched to windows by name, since two windows may share a title. onShow runs only
      // for a window that was hidden, so selecting the current tab again does not repeat it.
      if (w->getName() == p_tab->getName()) {
        const bool wasHidden = w->isHidden();
        w->setHidden(false);
        if (wasHidden) w->onShow();
      } else {
        w->setHidden(true);
      }
    }
  };
  tabBar->onTabDragOut = [this] {
    if (windows.size() > 1) {
      tearOffTab();
    } else {
      requestFloat(true, true);
    }
  };
  grabHandle->draggedOut.set([this] { requestFloat(true, true); });
  grabHandle->pressed.set([this](MouseButton, float, float) { beginFrameDrag(); });
  grabHandle->dragged.set([this](float, float) { continueFrameDrag(); });
  grabHandle->released.set([this] { endFrameDrag(); });
  grabHandle->setHidden(true);
  addChild(SmartReference<Control>(grabHandle.get()));
  undockButton->setIcon(undockImage);
  undockButton->setFlat(true);
  undockButton->clickCallback = [this](Button*) { requestFloat(false, false); };
  addChild(SmartReference<Control>(undockButton.get()));
}

// The tab bar, grab handle, button and windows are reference counted and may outlive the stack, so
// every callback that points back here is dropped before the members go.
WindowStack::~WindowStack() {
  tabBar->onTabPress = nullptr;
  tabBar->onTabDrag = nullptr;
  tabBar->onTabRelease = nullptr;
  tabBar->onDoubleClick = nullptr;
  tabBar->onTabSelected = nullptr;
  tabBar->onTabDragOut = nullptr;
  grabHandle->draggedOut.reset();
  grabHandle->pressed.reset();
  grabHandle->dragged.reset();
  grabHandle->released.reset();
  undockButton->clickCallback = nullptr;
  for (const SmartReference<Window>& w : windows) {
    w->sizeRequest.reset();
    w->titleChanged.reset();
  }
}

// Asks the tab bar for its layout size and keeps only the height; the other three outputs exist
// because the call requires them.
float WindowStack::tabBarHeight() const {
  float w = 0, h = 0;
  bool sx = false, sy = false;
  tabBar->getLayoutSize(w, h, sx, sy);
  return h;
}

// Children are placed in the stack's own space, with y growing upward, so the header sits at H.
// With a 300 by 200 quad, a 20 high tab bar and a 16 wide undock image, the tab bar spans x 0 to
// 278, the button 281 to 297, and the windows get 300 by 180.
void WindowStack::setQuad(const GUIQuad& p_quad) {
  quad = p_quad;
  const float W = quad.width(), H = quad.height();
  float h = 0.0f;
  const float undockWidth = undockImage ? static_cast<float>(undockImage->desc().width) : 16.0f;
  if (!tabBar->isHidden()) {
    h = tabBarHeight();
    tabBar->setQuad(GUIQuad::rect(0.0f, H - h, undockButton->isHidden() ? W : W - (undockWidth + 6.0f), H));
  }
  if (!grabHandle->isHidden()) {
    // The handle's height replaces the tab bar's when both are shown. headerHeight uses the same
    // 12 and the same precedence, so the two must change together.
    h = 12.0f;
    grabHandle->setQuad(GUIQuad::rect(0.0f, H - h, W, H));
  }
  undockButton->setQuad(GUIQuad::rect(W - (undockWidth + 3.0f), H - h + 4.0f, W - 3.0f, H - 4.0f));
  for (const SmartReference<Window>& w : windows) w->setQuad(GUIQuad::rect(0.0f, 0.0f, W, H - h));
}

void WindowStack::drawSelf() {
  if (tabBar->isHidden()) return;
  const float h = tabBarHeight();
  const GUIQuad header = GUIQuad::rect(quad.left(), quad.top() - h, quad.right(), quad.top());
  if (collapsedH) {
    GUIDraw::drawSkin(compactImage.get(), quad);
    GUIDraw::drawSkin(headerImage.get(), header);
    cpr::Mat::push();
    cpr::Mat::translate2D(quad.left() + measureTextWidth(textStyle, "__"), quad.bottom() + quad.height() - 50.0f);
    drawFormattedText(textStyle, "%s", "Expand to show content.");
    cpr::Mat::pop();
  } else {
    GUIDraw::drawSkin(headerImage.get(), header);
  }
  // The quad is in the parent's space while the scissor needs root coordinates. Negative values
  // are clamped to 0 because converting a negative float to uint32_t is undefined.
  float x = quad.left(), y = quad.bottom();
  if (parent) Control::toRoot(parent, x, y);
  GUIDraw::pushScissor({static_cast<uint32_t>(std::max(0.0f, x)), static_cast<uint32_t>(std::max(0.0f, y)),
                        static_cast<uint32_t>(std::max(0.0f, quad.width())),
                        static_cast<uint32_t>(std::max(0.0f, quad.height()))},
                       true);
  // Tells drawOverlay that there is a scissor to pop. The early return above, for a hidden tab
  // bar, pushes none and leaves this false.
  m_scissorPushed = true;
}

void WindowStack::drawOverlay() {
  // The pop comes before the drop indicator is drawn, so the stack's own scissor no longer applies
  // to it, and it must happen even when there is no indicator to draw.
  if (m_scissorPushed) {
    m_scissorPushed = false;
    GUIDraw::popScissor();
  }
  if (!dropHover) return;
  TextureResource* image = dropValid ? hoverValidImage.get() : hoverInvalidImage.get();
  const float l = quad.left(), b = quad.bottom(), r = quad.right(), t = quad.top();
  GUIDraw::drawSkin(image, GUIQuad::rect(l, b, l + 3.0f, t - 3.0f));
  GUIDraw::drawSkin(image, GUIQuad::rect(l + 3.0f, b, r, b + 3.0f));
  GUIDraw::drawSkin(image, GUIQuad::rect(r - 3.0f, b, r, t - 3.0f));
  GUIDraw::drawSkin(image, GUIQuad::rect(l, t - 3.0f, r, t));
}

float WindowStack::getMinWidth() {
  float m = 0.0f;
  for (const SmartReference<Window>& w : windows) m = std::max(m, w->getMinWidth());
  return m;
}

// The tab bar's height is added per window, for movable ones only. With a 20 high bar, a movable
// window of 100 and a fixed one of 110 give max(120, 110) = 120. An empty stack gives 0.
float WindowStack::getMinHeight() {
  float m = 0.0f;
  const float tab = tabBarHeight();
  for (const SmartReference<Window>& w : windows) m = std::max(m, w->getMinHeight() + (w->isMovable() ? tab : 0.0f));
  return m;
}

float WindowStack::getPreferredWidth() {
  float m = 0.0f;
  for (const SmartReference<Window>& w : windows) m = std::max(m, w->getPreferredWidth());
  return m;
}

// Unlike getMinHeight, this takes the tallest window first and adds the tab bar once if any window
// is movable: 100 movable and 110 fixed with a 20 high bar give 130.
float WindowStack::getPreferredHeight() {
  float m = 0.0f;
  bool tabbed = false;
  for (const SmartReference<Window>& w : windows) {
    m = std::max(m, w->getPreferredHeight());
    tabbed = tabbed || w->isMovable();
  }
  return m + (tabbed ? tabBarHeight() : 0.0f);
}

// Only the selected window is told it was hidden, as the others were not showing. All of them stop
// sending size requests to the stack.
void WindowStack::onHide() {
  for (const SmartReference<Window>& w : windows) w->sizeRequest.reset();
  const std::string title = selectedTitle();
  for (const SmartReference<Window>& w : windows)
    if (w->getText() == title) {
      w->onHide();
      break;
    }
}

void WindowStack::onDetach() {
  for (const SmartReference<Window>& w : windows) w->onDetach();
}

void WindowStack::onRootNotify() {
  for (const SmartReference<Window>& w : windows) w->onRootNotify();
}

// The added window becomes the shown one, and its flags decide which header parts appear. A new
// stack has its tab bar visible, so a first window that is not movable is accepted; that hides the
// bar, and further fixed windows are then refused. A collapsed stack takes a window only while
// empty.
bool WindowStack::addWindow(SmartReference<Window> p_window) {
  if (!p_window) return false;
  if (tabBar->isHidden() && (windows.size() > 1 || !p_window->isMovable())) return false;
  if (collapsedV && !windows.empty()) return false;
  tabBar->setHidden(!p_window->isMovable());
  undockButton->setHidden(!p_window->isMovable());
  grabHandle->setHidden(!p_window->isPinned());
  for (const SmartReference<Window>& w : windows) w->setHidden(true);
  p_window->setHidden(false);
  p_window->setDrawFrame(false);
  windows.push_back(p_window);
  // While collapsed or compact the window is only listed; childrenBack attaches it later.
  if (!collapsedV && !collapsedH) addChild(SmartReference<Control>(p_window.get()));
  tabBar->addTab(p_window->getText(), p_window->getName().c_str());
  // The callback belongs to the window, so it captures a plain pointer; a counted reference would
  // make the window keep itself alive.
  Window* raw = p_window.get();
  raw->sizeRequest.set([this](float p_w, float p_h) { resizeFromWindow(p_w, p_h); });
  raw->titleChanged.set([this, raw]() { retitleWindow(*raw); });
  return true;
}

bool WindowStack::releaseWindow(Window* p_window) {
  // Holds the window until the end of the call, because removal from the list may drop the last
  // other reference and its callbacks are still reset afterwards.
  SmartReference<Window> keep(p_window);
  if (!removeListedChild(windows, p_window)) return false;
  p_window->sizeRequest.reset();
  p_window->titleChanged.reset();
  return true;
}

bool WindowStack::addWindowHidden(SmartReference<Window> p_window, bool p_show) {
  // The name is read before the move, which gives the reference away.
  const std::string name = p_window ? p_window->getName() : std::string();
  if (!addWindow(std::move(p_window))) return false;
  if (!p_show) hideWindow(name);
  return true;
}

// Looks the window up by name and changes nothing when it is absent. All windows are hidden before
// the found one is shown, so exactly one is left visible by this step.
bool WindowStack::showWindow(const std::string& p_name) {
  Window* found = nullptr;
  for (const SmartReference<Window>& w : windows)
    if (w->getName() == p_name) {
      found = w.get();
      break;
    }
  if (!found) return false;
  for (const SmartReference<Window>& w : windows) w->setHidden(true);
  found->setHidden(false);
  found->onShow();
  tabBar->showTab(p_name);
  // setQuad takes a reference, so a copy is passed to keep the argument from aliasing the
  // control's own rectangle. The rectangle is unchanged; the call is made for the layout it
  // redoes.
  tabBar->setQuad(GUIQuad(tabBar->getQuad()));
  tabBar->shelf->scrollToSelected();
  setQuad(GUIQuad(quad));
  return true;
}

bool WindowStack::hideWindow(const std::string& p_name) {
  Window* found = nullptr;
  for (const SmartReference<Window>& w : windows)
    if (w->getName() == p_name) {
      found = w.get();
      break;
    }
  if (!found) return false;
  found->setHidden(true);
  found->onHide();
  // The tab is the window's by name: its label is the title the window had when it was added,
  // which a window that retitled itself since no longer shows.
  std::string label = found->getText();
  for (const SmartReference<Tab>& tab : tabBar->shelf->tabs)
    if (tab && tab->getName() == p_name) {
      label = tab->getText();
      break;
    }
  tabBar->hideTab(label);
  tabBar->setQuad(GUIQuad(tabBar->getQuad()));
  // When tabs remain, the window behind the newly selected one is revealed. When none remain,
  // every window stays as it is and the stack shows no content.
  if (tabBar->visibleTabCount() > 0) {
    const std::string title = selectedTitle();
    for (const SmartReference<Window>& w : windows)
      if (w->getText() == title && w.get() != found) {
        w->setHidden(false);
        break;
      }
  }
  setQuad(GUIQuad(quad));
  return true;
}

void WindowStack::retitleWindow(const Window& p_window) {
  // Ignores a window the stack does not hold, so a tab here is relabelled only for one of its own
  // windows.
  for (const SmartReference<Window>& w : windows)
    if (w.get() == &p_window) {
      tabBar->setTabLabel(p_window.getName(), p_window.getText());
      return;
    }
}

std::string WindowStack::tabLabel(const std::string& p_name) const {
  for (const SmartReference<Tab>& tab : tabBar->shelf->tabs)
    if (tab && tab->getName() == p_name) return tab->getText();
  return std::string();
}

// Finds the first window with this title, then selects its tab by name. Window visibility is not
// set here directly.
void WindowStack::selectTab(const std::string& p_title) {
  for (const SmartReference<Window>& w : windows) {
    if (w->getText() != p_title) continue;
    tabBar->showTab(w->getName());
    tabBar->setQuad(GUIQuad(tabBar->getQuad()));
    tabBar->shelf->scrollToSelected();
    return;
  }
}

// Returns the selected tab's label only if some window currently has that title, otherwise an
// empty string. selectedName compares names instead, so it still works when label and title
// differ.
std::string WindowStack::selectedTitle() const {
  const Tab* tab = tabBar->getSelectedTab();
  if (!tab) return std::string();
  const std::string label = tab->getText();
  for (const SmartReference<Window>& w : windows)
    if (label == w->getText()) return label;
  return std::string();
}

std::string WindowStack::selectedName() const {
  const Tab* tab = tabBar->getSelectedTab();
  if (!tab) return std::string();
  for (const SmartReference<Window>& w : windows)
    if (w->getName() == tab->getName()) return w->getName();
  return std::string();
}

bool WindowStack::hasWindow(const std::string& p_name, bool p_visibleOnly) const {
  for (const SmartReference<Window>& w : windows)
    if (w->getName() == p_name) return tabBar->hasTab(p_name, p_visibleOnly);
  return false;
}

uint32_t WindowStack::countWindows(bool p_visibleOnly) const {
  uint32_t n = 0;
  for (const SmartReference<Window>& w : windows)
    if (!p_visibleOnly || tabBar->hasTab(w->getName(), true)) ++n;
  return n;
}

void WindowStack::childrenBack() {
  for (const SmartReference<Window>& w : windows) addChild(SmartReference<Control>(w.get()));
}

// Detaches the windows but keeps them listed, so childrenBack can restore them. Call it before the
// stack is given its shrunken quad, since the height recorded here is the one to return to.
void WindowStack::collapse() {
  // Collapsing again (a row collapsing a stack restored collapsed) keeps the height to restore.
  if (!collapsedV) expandH = quad.height();
  for (const SmartReference<Window>& w : windows) removeChild(SmartReference<Control>(w.get()));
  collapsedV = true;
}

// Collapsed and compact are independent, and the windows return only when both are off. If the
// stack is compact too, expanding clears just this flag and uncompact attaches the windows later.
void WindowStack::expand() {
  if (!collapsedV) return;
  if (!collapsedH) childrenBack();
  collapsedV = false;
}

void WindowStack::compact() {
  for (const SmartReference<Window>& w : windows) removeChild(SmartReference<Control>(w.get()));
  collapsedH = true;
}

void WindowStack::uncompact() {
  if (!collapsedH) return;
  if (!collapsedV) childrenBack();
  collapsedH = false;
}

// Only turns states on; a false argument does not expand or uncompact anything.
void WindowStack::setCollapsedFlags(bool p_compact, bool p_collapsed) {
  if (p_compact && !collapsedH) compact();
  if (p_collapsed && !collapsedV) {
    // collapse() overwrites expandH with the current height. If a restored expandH is 240 and the
    // quad is still 0 high, it would become 0, so the value is saved and put back.
    const float height = expandH;
    collapse();
    expandH = height;
  }
}

// The button shows only if every window may be undocked; the layout is redone because the tab
// bar's width depends on it.
void WindowStack::refreshUndockButton() {
  bool allMovable = true;
  for (const SmartReference<Window>& w : windows) allMovable = allMovable && w->isMovable();
  undockButton->setHidden(!allMovable);
  setQuad(GUIQuad(quad));
}

void WindowStack::hideUndockButton() {
  undockButton->setHidden(true);
  setQuad(GUIQuad(quad));
}

bool WindowStack::hoverTabs(float p_x, float p_y, bool p_valid) {
  Control::toLocal(this, p_x, p_y);
  if (hidden) {
    dropHover = false;
    return false;
  }
  // The point is in the stack's own space now.
  const float h = tabBarHeight();
  // Tests the tab bar's band, edges included: with a height of 200 and a 20 high bar, y from 180
  // to 200. A point outside leaves an earlier hover as it was; clearDropHover resets it.
  if (!tabBar->isHidden() && p_x >= 0.0f && p_x <= quad.width() && p_y <= quad.height() && p_y >= quad.height() - h) {
    dropHover = true;
    dropValid = p_valid;
  }
  // A compact stack still reports the hover, so the indicator appears in its invalid form.
  if (collapsedH) dropValid = false;
  return dropHover;
}

bool WindowStack::mergeStack(float p_x, float p_y, WindowStack* p_source) {
  if (!p_source || p_source == this || collapsedH || !hoverTabs(p_x, p_y, true)) return false;
  const std::string selected = p_source->selectedName();
  // Works on a copy, which keeps each window referenced while it leaves the source and the
  // source's list is emptied.
  std::vector<SmartReference<Window>> moving = p_source->windows;
  for (const SmartReference<Window>& w : moving) {
    p_source->removeChild(SmartReference<Control>(w.get()));
    // Tab visibility is read from the source's bar, then applied here by hiding the window again,
    // because addWindow always adds it as shown.
    const bool tabVisible = p_source->tabBar->hasTab(w->getName(), true);
    addWindow(w);
    if (!tabVisible) hideWindow(w->getName());
  }
  p_source->removeAllChildren();
  // addWindow has bound the windows' callbacks to this stack. The source must forget them, or its
  // destructor would reset those new bindings.
  p_source->windows.clear();
  tabBar->selectTabByName(selected);
  // Each addWindow made its window the visible one, so the source's earlier selection is set again
  // at the end.
  showOnly(selected);
  setQuad(GUIQuad(quad));
  bool allMovable = true;
  for (const SmartReference<Window>& w : windows) allMovable = allMovable && w->isMovable();
  undockButton->setHidden(isSoleFrameContent() || !allMovable);
  // Hiding or showing the undock button changes the width left for the tab bar, so the layout runs
  // once more.
  setQuad(GUIQuad(quad));
  dropHover = false;
  return true;
}

// Exactly the windows with this name stay visible; a name that matches none hides them all.
void WindowStack::showOnly(const std::string& p_name) {
  for (const SmartReference<Window>& w : windows) w->setHidden(w->getName() != p_name);
}

// The frame whose root holds the control, or null.
static UIFrame* frameOf(const Control* p_control) {
  // Climbs to the topmost ancestor. If that is not a GUIRoot, as for a control not attached to a
  // frame, the cast yields null and so does the function.
  const Control* top = p_control;
  while (top && top->parentControl()) top = top->parentControl();
  const GUIRoot* root = dynamic_cast<const GUIRoot*>(top);
  return root ? root->getFrame() : nullptr;
}

// Hidden columns and rows are skipped and only visible stacks are counted. Two visible rows with
// one stack each give rows = 2, so the result is false.
bool WindowStack::isSoleFrameContent() const {
  if (tabBar->visibleTabCount() != 1) return false;
  UIFrame* frame = frameOf(this);
  WindowDock* dock = frame && frame->getRoot() ? frame->getRoot()->getDock() : nullptr;
  if (!dock || dock->columnCount(true) != 1) return false;
  uint32_t rows = 0, stacks = 0;
  for (const SmartReference<WindowColumn>& c : dock->getColumns()) {
    if (c->isHidden()) continue;
    for (const SmartReference<WindowRow>& r : c->getRows()) {
      if (r->isHidden()) continue;
      ++rows;
      stacks += r->countStacks(true);
    }
  }
  return rows == 1 && stacks == 1;
}

void WindowStack::beginFrameDrag() {
  if (!isSoleFrameContent()) return;
  if (UIFrame* frame = frameOf(this)) frame->beginMove();
}

void WindowStack::continueFrameDrag() {
  UIFrame* frame = frameOf(this);
  // isMoving is checked so that a drag does nothing when its press never started a frame move.
  if (frame && frame->isMoving() && isSoleFrameContent()) frame->updateMove();
}

void WindowStack::endFrameDrag() {
  UIFrame* frame = frameOf(this);
  if (frame && frame->isMoving() && isSoleFrameContent()) frame->endMove();
}

bool WindowStack::tearOffTab() {
  if (tabBar->visibleTabCount() <= 1 || collapsedH) return false;
  const std::string name = selectedName();
  // This reference keeps the window alive between leaving this stack's list and joining the new
  // one.
  SmartReference<Window> window;
  for (const SmartReference<Window>& w : windows)
    if (w->getName() == name) window = w;
  if (!window) return false;
  tabBar->endDrag();
  // The callbacks still point at this stack, so they are cleared before the new stack's addWindow
  // binds its own.
  window->sizeRequest.reset();
  window->titleChanged.reset();
  removeListedChild(windows, window.get());
  tabBar->removeSelectedTab();
  // Once the torn-off tab is gone the bar's selection is a different tab, so selectedName now
  // gives the window to reveal here.
  showOnly(selectedName());
  setQuad(GUIQuad(quad));
  // The window takes its preferred size in a stack of its own, floating at the cursor.
  window->setHidden(false);
  SmartReference<WindowStack> stack(new WindowStack);
  stack->addWindow(window);
  stack->setQuad(GUIQuad::rect(0.0f, 0.0f, stack->getPreferredWidth(), stack->getPreferredHeight()));
  UIFrame* frame = UIFrame::openStackFrame(stack.get(), true, true, true, true, true);
  if (!frame) return true;
  // The new frame's caption takes over the held button, and the frame follows the mouse.
  if (Control* caption = frame->getRoot() ? frame->getRoot()->getTitleBar() : nullptr)
    captureMouse(SmartReference<Control>(caption));
  frame->startMoveAtCursor();
  return true;
}

float WindowStack::headerHeight() const {
  if (!grabHandle->isHidden()) return 12.0f;
  return tabBar->isHidden() ? 0.0f : tabBarHeight();
}

void WindowStack::resizeFromWindow(float p_width, float p_height) {
  // The window asks for its own content size; the stack is that plus its header. A floating
  // frame around the stack takes it first (it may widen it for its caption, and a frame of fixed
  // windows keeps its size); the main window keeps the size the user gave it.
  float width = p_width;
  // A window asking for 300 by 200 under a 20 high tab bar makes the stack 300 by 220.
  const float height = p_height + headerHeight();
  UIFrame* frame = frameOf(this);
  if (frame && frame != UIFrame::getMainFrame()) UIFrame::fitToContent(frame, width, height);
  // In a row the stack spans the row, which the frame has just laid out (or kept): it is laid
  // out again from there, so the stack neither leaves a band above it nor moves off its place.
  if (auto* row = dynamic_cast<WindowRow*>(parentControl())) {
    row->setQuad(GUIQuad(row->getQuad()));
    return;
  }
  setQuad(GUIQuad::rect(0.0f, 0.0f, width, height));
}

// Records the geometry, the state flags and the windows in tab order, each with whether its tab is
// visible. Coordinates saturate instead of overflowing when converted to integers.
void WindowStack::captureLayout(StackLayout& r_record) const {
  r_record.x = saturateToInt32(quad.left());
  r_record.y = saturateToInt32(quad.bottom());
  r_record.width = saturateToInt32(quad.width());
  r_record.height = saturateToInt32(quad.height());
  r_record.visible = !hidden;
  r_record.collapsedH = collapsedH;
  r_record.collapsedV = collapsedV;
  r_record.expandH = saturateToInt32(expandH);
  r_record.isAuto = autoStack;
  r_record.active = selectedName();
  r_record.windows.clear();
  // Guards against duplicates: two windows sharing a title are both added at that label's first
  // occurrence, and its second occurrence adds nothing.
  auto listed = [&r_record](const std::string& p_name) {
    for (const StackLayout::Entry& e : r_record.windows)
      if (e.name == p_name) return true;
    return false;
  };
  const std::string order = tabBar->tabOrderString();
  size_t start = 0;
  // Splits the order string at semicolons. For "A;B", start goes 0, 2, 4 and the loop ends, as 4
  // is past the size of 3.
  while (start < order.size()) {
    size_t end = order.find(';', start);
    if (end == std::string::npos) end = order.size();
    const std::string label = order.substr(start, end - start);
    start = end + 1;
    for (const SmartReference<Window>& w : windows)
      if (w->getText() == label && !listed(w->getName()))
        r_record.windows.push_back({w->getName(), tabBar->hasTab(w->getName(), true)});
  }
  if (r_record.windows.empty() && order.empty()) {
    for (const SmartReference<Window>& w : windows) r_record.windows.push_back({w->getName(), tabBar->hasTab(w->getName(), true)});
    return;
  }
  // Appends windows whose title matched no label, for example a title containing a semicolon,
  // which the split above breaks apart. No window is left out of the record.
  for (const SmartReference<Window>& w : windows)
    if (!listed(w->getName())) r_record.windows.push_back({w->getName(), tabBar->hasTab(w->getName(), true)});
}

}  // namespace orvo
