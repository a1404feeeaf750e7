/*
 * Builds one frame's chrome and places it in layoutFrame, which other changes reach through
 * relayout or growFrame. A bar's own quad is the stored state: addTopBar, addBottomBar and
 * toggleBar adjust it first, and layoutFrame derives the bar's final place and the dock's
 * rectangle from it. The dock calls back into growFrame when it wants room, so that callback is
 * cleared before the dock is let go. Questions about docked windows go to the dock and have a
 * fixed answer when there is none.
 */
#include "gui/guiroot.h"

#include <algorithm>
#include <cmath>

#include "gui/desktop.h"
#include "gui/dragpayloadfiles.h"
#include "gui/guidraw.h"
#include "gui/titlebar.h"
#include "gui/uiframe.h"
#include "gui/windowdock.h"
#include "cpr/mat.h"
#include "cpr/render.h"

namespace orvo {

namespace {

// Bar placement, the strips painted in drawSelf and getMinHeight all rely on this gap, so they
// change together.
constexpr float kBarGap = 3.0f;

float layoutHeight(Control* p_control) {
  float w = 0.0f, h = 0.0f;
  bool sx = false, sy = false;
  p_control->getLayoutSize(w, h, sx, sy);
  return h;
}

// Hidden windows are visited too; a null dock visits nothing. The visitor runs inside loops over
// the dock's lists, so it should not add or remove entries.
template <class Visit>
void forEachWindow(const WindowDock* p_dock, Visit&& p_visit) {
  if (!p_dock) return;
  for (const SmartReference<WindowColumn>& c : p_dock->getColumns())
    for (const SmartReference<WindowRow>& r : c->getRows())
      for (const SmartReference<WindowStack>& s : r->getStacks())
        for (const SmartReference<Window>& w : s->getWindows()) p_visit(c.get(), w.get());
}

// The walk has no early exit, so the test on found keeps the first match. Null when the dock is
// null or does not hold the window.
WindowColumn* columnHolding(const WindowDock* p_dock, const Window* p_window) {
  WindowColumn* found = nullptr;
  forEachWindow(p_dock, [&](WindowColumn* c, Window* w) {
    if (!found && w == p_window) found = c;
  });
  return found;
}

bool columnHasVisibleStack(const WindowColumn* p_column) {
  for (const SmartReference<WindowRow>& r : p_column->getRows())
    if (!r->isHidden() && r->countStacks(true) > 0) return true;
  return false;
}

}  // namespace

GUIRoot::GUIRoot(UIFrame* p_frame)
    : frame(p_frame),
      backgroundImage(loadControlImageSRGB("guirootbg.tga")),
      borderImage(loadControlImageSRGB("frameborder.tga")),
      edgeImage(loadControlImageSRGB("guirootedge.tga")),
      tabStripImage(loadControlImageSRGB("tabselectorbg.tga")),
      disabledImage(loadControlImageSRGB("guirootdisabled.tga")) {
  dock = new WindowDock(frame ? frame->getDpiScale() : 1.0f);
  // The callback captures a plain this, and other references may keep the dock alive longer than
  // the root, so the destructor, removeAllChildren and setDock each clear it.
  dock->onResizeRequest.set([this](float p_dx, float p_dy, bool p_left) { growFrame(p_dx, p_dy, p_left); });
  addChild(SmartReference<Control>(dock.get()));
  if (frame && frame->getHasCaption()) {
    titleBar = new UIFrameBar(frame);
    addChild(SmartReference<Control>(titleBar.get()));
  }
  const float w = frame ? static_cast<float>(frame->placedWidth()) : 0.0f;
  const float h = frame ? static_cast<float>(frame->placedHeight()) : 0.0f;
  layoutFrame(GUIQuad::rect(0.0f, 0.0f, w, h), false, 0);
  setEnabled(true);
}

GUIRoot::~GUIRoot() {
  if (dock) dock->onResizeRequest.reset();
}

void GUIRoot::setEnabled(bool p_enabled) { enabled = p_enabled; }

// The stacks are told first, while the dock is still a child of the root. Afterwards dock is null,
// which the other methods test for, and a second call does nothing.
void GUIRoot::removeAllChildren() {
  if (!dock) return;
  dock->notifyStacksDetach();
  dock->onResizeRequest.reset();
  removeChild(SmartReference<Control>(dock.get()));
  dock = nullptr;
}

// Also 0 without a frame. layoutFrame reads getBorderY separately for its gaps, because those
// remain while the margin is 0.
void GUIRoot::margins(float& r_x, float& r_y) const {
  r_x = r_y = 0.0f;
  if (!frame || frame->isMaximized() || frame->isFullscreen()) return;
  r_x = static_cast<float>(frame->getBorderX());
  r_y = static_cast<float>(frame->getBorderY());
}

float GUIRoot::captionHeight() const { return titleBar ? titleBar->getQuad().height() : 0.0f; }

// Works inwards: caption, top bars, bottom bars, then the dock in what is left. Example with H
// 600, caption 30, border 4, a top bar of 24 and a bottom bar of 20 already seated at y 4: g = 3 +
// 24 + 4 = 31 and o = 24, so the dock spans y 28 to 539. Hidden bars are neither moved nor
// counted.
void GUIRoot::layoutFrame(const GUIQuad& p_rect, bool p_layoutDock, unsigned p_dockFlags) {
  const float oldH = std::ceil(quad.height());
  quad = p_rect;
  const float W = std::ceil(p_rect.width()), H = std::ceil(p_rect.height());
  float T = 0.0f;
  if (titleBar) {
    // The caption is offered the whole rectangle and its height read back, so the control itself
    // settles T.
    titleBar->setQuad(GUIQuad::rect(0.0f, 0.0f, W, H));
    T = titleBar->getQuad().height();
  }
  float mx = 0.0f, my = 0.0f;
  margins(mx, my);
  const float by = frame ? static_cast<float>(frame->getBorderY()) : 0.0f;
  float g = 0.0f;
  for (const SmartReference<Window>& bar : topBars)
    if (!bar->isHidden()) g = kBarGap;
  for (const SmartReference<Window>& bar : topBars) {
    if (bar->isHidden()) continue;
    const GUIQuad q = bar->getQuad();
    // A top bar keeps its distance to the top edge: growing from 600 to 700 moves a bottom of 540
    // to 640. This is why oldH is read before quad is overwritten.
    const float bottom = q.bottom() + (H - oldH);
    bar->setQuad(GUIQuad::rect(mx, bottom, W - mx, bottom + q.height()));
    g += q.height() + by;
  }
  float o = 0.0f;
  bool anyBottom = false;
  for (const SmartReference<Window>& bar : bottomBars) {
    if (bar->isHidden()) continue;
    anyBottom = true;
    const GUIQuad q = bar->getQuad();
    float top = q.top();
    // With a border of 4, a seated bar of 20 has its top at 24 and the dock starts at 28, a gap of
    // 4. Maximised, the bar sits at 0 and my is 0, so adding the border keeps that gap.
    if (frame && frame->isMaximized() && q.bottom() == 0.0f) top += by;
    o = std::max(o, top);
    bar->setQuad(GUIQuad::rect(mx, my, W - mx, my + q.height()));
  }
  if (!anyBottom && frame && frame == UIFrame::getMainFrame()) o = 1.0f;
  if (dock) dock->resize(GUIQuad::rect(mx, o + my, W - mx, H - T - g), p_layoutDock, static_cast<int32_t>(p_dockFlags));
}

// Hands over a copy because layoutFrame assigns quad while its parameter is still in use. The
// height is unchanged, so the top bars keep their y.
void GUIRoot::relayout() { layoutFrame(GUIQuad(quad), true, 0); }

// Adds the caption again so that it is once more the child added last, after a bar or a dock has
// joined.
void GUIRoot::frontTitleBar() {
  if (!titleBar) return;
  SmartReference<Control> keep = titleBar;
  Control::removeChild(SmartReference<Control>(keep));
  addChild(std::move(keep));
}

void GUIRoot::setTitleBar(SmartReference<Control> p_titleBar) {
  if (titleBar) Control::removeChild(SmartReference<Control>(titleBar));
  titleBar = std::move(p_titleBar);
  if (titleBar) addChild(SmartReference<Control>(titleBar));
  relayout();
}

void GUIRoot::setTitleText(const std::string& p_text) {
  if (titleBar) titleBar->setText(p_text.c_str());
}

// The new bar goes under the lowest existing one, hidden bars included, or else under the caption.
// With H 600, a caption of 30 and bars of 24, the first spans y 543 to 567 and the second 516 to
// 540. For a shown bar, relayout then replaces the x range with the margins.
void GUIRoot::addTopBar(SmartReference<Window> p_bar) {
  if (!p_bar) return;
  const float W = std::ceil(quad.width()), H = std::ceil(quad.height());
  float y0 = H - captionHeight();
  for (const SmartReference<Window>& bar : topBars) y0 = std::min(y0, bar->getQuad().bottom());
  topBars.push_back(p_bar);
  addChild(SmartReference<Control>(p_bar.get()));
  frontTitleBar();
  const float h = layoutHeight(p_bar.get());
  p_bar->setQuad(GUIQuad::rect(0.0f, y0 - h - kBarGap, W, y0 - kBarGap));
  relayout();
}

// The provisional quad starts at the gap because layoutFrame takes the dock's lower limit from the
// bar's old top. For a lone shown bar of 20 that top is 23: the bar is put at my and the dock at
// my + 23, which leaves 3 units between them.
void GUIRoot::addBottomBar(SmartReference<Window> p_bar) {
  if (!p_bar) return;
  bottomBars.push_back(p_bar);
  addChild(SmartReference<Control>(p_bar.get()));
  frontTitleBar();
  const float h = layoutHeight(p_bar.get());
  p_bar->setQuad(GUIQuad::rect(0.0f, kBarGap, std::ceil(quad.width()), kBarGap + h));
  relayout();
}

bool GUIRoot::toggleBar(const std::string& p_name) {
  Window* flipped = nullptr;
  for (const SmartReference<Window>& bar : topBars)
    if (bar->getName() == p_name) {
      bar->setHidden(!bar->isHidden());
      flipped = bar.get();
    }
  if (flipped) {
    // Bars stack downwards in the order they were added: those after the flipped one lie below.
    const GUIQuad fq = flipped->getQuad();
    // isHidden is read after the flip: hiding a bar of 24 moves the bars below it up by 27,
    // showing it moves them down by 27.
    const float shift = (fq.height() + kBarGap) * (flipped->isHidden() ? 1.0f : -1.0f);
    bool below = false;
    for (const SmartReference<Window>& bar : topBars) {
      if (below && bar.get() != flipped) {
        const GUIQuad q = bar->getQuad();
        bar->setQuad(GUIQuad::rect(q.left(), q.bottom() + shift, q.right(), q.top() + shift));
      }
      if (bar.get() == flipped) below = true;
    }
    relayout();
    return !flipped->isHidden();
  }
  for (const SmartReference<Window>& bar : bottomBars)
    if (bar->getName() == p_name) {
      bar->setHidden(!bar->isHidden());
      relayout();
      return !bar->isHidden();
    }
  return false;
}

// A null name is turned away first, since comparing a std::string with a null char pointer is
// undefined. A hidden bar and an unknown name give the same answer.
bool GUIRoot::isBarShown(const char* p_name) const {
  if (!p_name) return false;
  for (const SmartReference<Window>& bar : topBars)
    if (bar->getName() == p_name) return !bar->isHidden();
  for (const SmartReference<Window>& bar : bottomBars)
    if (bar->getName() == p_name) return !bar->isHidden();
  return false;
}

// The bars and then the caption are added again after the new dock, so that they remain later
// children than the dock. A null dock leaves just the bars and the caption.
void GUIRoot::setDock(SmartReference<WindowDock> p_dock) {
  if (dock) {
    dock->onResizeRequest.reset();
    Control::removeChild(SmartReference<Control>(dock.get()));
  }
  dock = std::move(p_dock);
  if (dock) {
    dock->onResizeRequest.set([this](float p_dx, float p_dy, bool p_left) { growFrame(p_dx, p_dy, p_left); });
    addChild(SmartReference<Control>(dock.get()));
  }
  for (const SmartReference<Window>& bar : topBars) {
    Control::removeChild(SmartReference<Control>(bar.get()));
    addChild(SmartReference<Control>(bar.get()));
  }
  for (const SmartReference<Window>& bar : bottomBars) {
    Control::removeChild(SmartReference<Control>(bar.get()));
    addChild(SmartReference<Control>(bar.get()));
  }
  frontTitleBar();
  relayout();
}

void GUIRoot::addColumn(SmartReference<WindowColumn> p_column, float p_x, float p_width) {
  if (dock) dock->addColumn(std::move(p_column), p_x, p_width);
}

bool GUIRoot::showWindowInDock(const std::string& p_name) { return dock && dock->showWindow(p_name); }

bool GUIRoot::isWindowShown(const std::string& p_name, bool p_visibleOnly) const {
  return dock && dock->isWindowShown(p_name, p_visibleOnly);
}

// True means that a column holds the window, not that it is now visible: a hidden column without
// visible stacks, or beside other visible columns, stays hidden. A column is found only through a
// non-null dock, so dock is used below without a test.
bool GUIRoot::revealWindowColumn(Window* p_window) {
  WindowColumn* column = columnHolding(dock.get(), p_window);
  if (!column) return false;
  if (column->isHidden()) {
    uint32_t visible = 0;
    for (const SmartReference<WindowRow>& r : column->getRows()) visible += r->countStacks(true);
    // Making room beside the other columns is the dock's re-docking path; a column that comes
    // back alone takes the dock's width.
    if (visible > 0 && dock->columnCount(true) == 0) {
      column->setHidden(false);
      GUIQuad q = column->getQuad();
      q.setRect(0.0f, 0.0f, dock->getQuad().width(), dock->getQuad().height());
      column->setQuad(q);
    }
  }
  if (column->isCollapsed()) dock->expandColumn(column);
  return true;
}

// An emptied column is closed when another column is visible, collapsed when the others are all
// hidden, and just hidden when it is the dock's only one. False only when no column holds the
// window.
bool GUIRoot::hideEmptyColumn(Window* p_window) {
  WindowColumn* column = columnHolding(dock.get(), p_window);
  if (!column) return false;
  if (columnHasVisibleStack(column)) return true;
  // Closing can take the column out of the dock's list; this reference keeps it alive until the
  // method returns.
  SmartReference<WindowColumn> keep(column);
  if (dock->getColumns().size() < 2) {
    column->setHidden(true);
    return true;
  }
  bool otherVisible = false;
  for (const SmartReference<WindowColumn>& c : dock->getColumns())
    if (c.get() != column && !c->isHidden()) otherVisible = true;
  if (otherVisible) {
    dock->closeColumn(column);
  } else {
    dock->collapseColumn(column);
  }
  return true;
}

// Without a dock the answer is true here, but false in the three queries that follow.
bool GUIRoot::allWindowsDockable() const { return !dock || dock->allWindowsDockable(); }
bool GUIRoot::allWindowsFixed() const { return dock && dock->allWindowsFixed(); }
bool GUIRoot::allWindowsPinned() const { return dock && dock->allWindowsPinned(); }
bool GUIRoot::anyWindowKeepsFrame() const { return dock && dock->anyWindowHidesOnClose(); }
int GUIRoot::visibleColumnCount() const { return dock ? static_cast<int>(dock->columnCount(true)) : 0; }
int GUIRoot::dockRowCount() const { return dock ? static_cast<int>(dock->rowCount()) : 0; }
int GUIRoot::dockStackCount() const { return dock ? static_cast<int>(dock->stackCount()) : 0; }

float GUIRoot::getMinWidth() const {
  const float bx = frame ? static_cast<float>(frame->getBorderX()) : 0.0f;
  return (dock ? dock->getMinWidth(0) : 0.0f) + 2.0f * bx;
}

// The width is not used. Hidden bars count as well, so toggling a bar leaves its share unchanged.
// Dock 100, border 4, caption 30 and one bar of 24 give 100 + 4 + 30 + 24 + 3 + 1 = 162.
float GUIRoot::getMinHeight(float) const {
  const float by = frame ? static_cast<float>(frame->getBorderY()) : 0.0f;
  float bars = 0.0f;
  size_t count = 0;
  for (const SmartReference<Window>& bar : topBars) bars += bar->getQuad().height(), ++count;
  for (const SmartReference<Window>& bar : bottomBars) bars += bar->getQuad().height(), ++count;
  return (dock ? dock->getMinHeight(0) : 0.0f) + by + captionHeight() + bars + kBarGap * static_cast<float>(count) +
         (count > 0 ? 1.0f : 0.0f);
}

namespace {

// A frame that grows past its monitor's work area moves back inside it; when even the whole
// work area cannot hold it, it stays where it is and is cut at the work area's edge. Only the
// directions it grows in are checked. Positions are in placement coordinates (pixels, the work
// area's corner at the monitor's), sizes in GUI units.
void keepGrowingFrameOnScreen(UIFrame& r_frame, int32_t& r_x, int32_t& r_y, float& r_w, float& r_h, bool p_wider,
                              bool p_taller) {
  Desktop* desktop = getDesktop();
  if (!desktop || desktop->monitorCount() == 0 || (!p_wider && !p_taller)) return;
  const MonitorInfo m = desktop->monitor(desktop->monitorAt(r_frame.getWindowX(), r_frame.getWindowY()));
  const float s = r_frame.getDpiScale() > 0.0f ? r_frame.getDpiScale() : 1.0f;
  // Example at scale 1.5 on a work area from 0 to 1920: a width of 800 is 1200 pixels, so a
  // position of 1000 becomes 720. A width of 1400 is 2100 pixels and cannot fit, so a position of
  // 100 stays and the width is cut to floor(1820 / 1.5) = 1213.
  auto fit = [s](int32_t p_pos, float& r_size, int32_t p_start, int32_t p_length) {
    const int32_t end = p_start + p_length;
    const int32_t pixels = static_cast<int32_t>(std::ceil(r_size * s));
    // The length test also keeps clamp's bounds in order; its behaviour is undefined when the
    // lower one exceeds the upper.
    if (pixels <= p_length) return std::clamp(p_pos, p_start, end - pixels);
    r_size = std::max(0.0f, std::floor(static_cast<float>(end - p_pos) / s));
    return p_pos;
  };
  if (p_wider) r_x = fit(r_x, r_w, m.x, m.workWidth);
  if (p_taller) r_y = fit(r_y, r_h, m.y, m.workHeight);
}

}  // namespace

// w and h go to keepGrowingFrameOnScreen by reference and may come back smaller; the layout at the
// end uses the cut sizes too. Without a frame only the layout runs.
void GUIRoot::growFrame(float p_dw, float p_dh, bool p_fromLeft) {
  float w = quad.width() + p_dw, h = quad.height() + p_dh;
  if (frame) {
    int32_t x = 0, y = 0, pw = 0, ph = 0;
    bool maximized = false;
    frame->getPlacement(x, y, pw, ph, maximized);
    // Keeps the right edge in place. Placement is in pixels and p_dw in units, so 100 units at
    // scale 1.5 move x by 150.
    if (p_fromLeft) x -= static_cast<int32_t>(p_dw * frame->getDpiScale());
    keepGrowingFrameOnScreen(*frame, x, y, w, h, p_dw > 0.0f, p_dh > 0.0f);
    frame->setPlacement(x, y, static_cast<int32_t>(w), static_cast<int32_t>(h), false);
  }
  layoutFrame(GUIQuad::rect(quad.left(), quad.bottom(), quad.left() + w, quad.bottom() + h), true, 0);
}

// Each bar's height changes by one border, up with p_grow and down without, so one call of each
// kind cancels out. With a border of 4, a bar of 20 spans 4 to 28 after p_grow, and the next call
// without it gives 4 to 24. The dock keeps its rectangle until the next layout.
void GUIRoot::seatBottomBars(bool p_grow) {
  const float by = frame ? static_cast<float>(frame->getBorderY()) : 0.0f;
  for (const SmartReference<Window>& bar : bottomBars) {
    const GUIQuad q = bar->getQuad();
    const float top = q.top() - q.bottom() + by + (p_grow ? by : -by);
    bar->setQuad(GUIQuad::rect(q.left(), by, q.right(), top));
  }
}

void GUIRoot::applyDpiScale() {
  if (dock && frame) dock->setScale(frame->getDpiScale());
}

void GUIRoot::clearDropTargets() {
  if (dock) dock->clearDropHighlights();
}

bool GUIRoot::previewDockAt(int p_x, int p_y, GUIRoot* p_other) {
  return dock && p_other && p_other->dock && dock->hoverDrop(p_x, p_y, p_other->dock.get());
}

bool GUIRoot::dockFrom(int p_x, int p_y, GUIRoot* p_other) {
  return dock && p_other && p_other->dock && dock->dropAt(p_x, p_y, p_other->dock.get());
}

void GUIRoot::rebuildSeparators() {
  if (dock) dock->rebuildSeparators();
}

void GUIRoot::collectColumnStates(std::vector<ColumnLayout>& r_states) const {
  if (dock) dock->captureLayout(r_states);
}

// Sends the hidden notice, whereas notifyFrameClosed sends the same detach notice as
// removeAllChildren but keeps the dock.
void GUIRoot::notifyClose() {
  if (dock) dock->notifyStacksHidden();
}

void GUIRoot::notifyFrameClosed() {
  if (dock) dock->notifyStacksDetach();
}

void GUIRoot::notifyDpiChanged() {
  if (dock) dock->notifyStacksRoot();
}

void GUIRoot::setBackgroundImage(SmartReference<TextureResource> p_image) {
  if (p_image) backgroundImage = p_image;
}

void GUIRoot::drawSelf() {
  const float W = std::ceil(quad.width()), H = std::ceil(quad.height());
  const float T = captionHeight();
  if (titleBar) GUIDraw::drawSkin(backgroundImage.get(), GUIQuad::rect(0.0f, H - T - 1.0f, W, H - T));
  for (const SmartReference<Window>& bar : topBars) {
    if (bar->isHidden()) continue;
    const float b = bar->getQuad().bottom();
    GUIDraw::drawSkin(backgroundImage.get(), GUIQuad::rect(0.0f, b - kBarGap, W, b));
  }
  for (const SmartReference<Window>& bar : bottomBars) {
    if (bar->isHidden()) continue;
    const float t = bar->getQuad().top();
    GUIDraw::drawSkin(backgroundImage.get(), GUIQuad::rect(0.0f, t, W, t + kBarGap));
  }
  const float bx = frame ? static_cast<float>(frame->getBorderX()) : 0.0f;
  const float by = frame ? static_cast<float>(frame->getBorderY()) : 0.0f;
  if ((frame && frame->isMaximized()) || bx <= 0.0f || by <= 0.0f) return;
  const float top = H - T;
  // The border strips leave the outermost unit to the edge image: with a border of 4 the left
  // strip covers x 1 to 4 and the edge x 0 to 1.
  GUIDraw::drawSkin(borderImage.get(), GUIQuad::rect(1.0f, 1.0f, bx, top));
  GUIDraw::drawSkin(borderImage.get(), GUIQuad::rect(W - bx, 1.0f, W - 1.0f, top));
  GUIDraw::drawSkin(borderImage.get(), GUIQuad::rect(1.0f, 1.0f, W - 1.0f, by));
  // With a caption the side edges reach one unit into it and no top edge is drawn; without one
  // they run the full height and a top edge closes the frame.
  const float edgeTop = titleBar ? top + 1.0f : H;
  GUIDraw::drawSkin(edgeImage.get(), GUIQuad::rect(0.0f, 0.0f, 1.0f, edgeTop));
  GUIDraw::drawSkin(edgeImage.get(), GUIQuad::rect(W - 1.0f, 0.0f, W, edgeTop));
  GUIDraw::drawSkin(edgeImage.get(), GUIQuad::rect(1.0f, 0.0f, W - 1.0f, 1.0f));
  if (!titleBar) GUIDraw::drawSkin(edgeImage.get(), GUIQuad::rect(1.0f, H - 1.0f, W, H));
  // The tab strips of the stacks below the caption continue into the right border, unless a
  // pop-up window (one that cannot take a tab) is docked.
  bool allMovable = true;
  // Hidden windows count too, and an empty dock leaves the flag true, so the strip is drawn.
  forEachWindow(dock.get(), [&](WindowColumn*, Window* w) { allMovable = allMovable && w->isMovable(); });
  if (allMovable) {
    const float stripTop = titleBar ? H - T + 1.0f : H;
    GUIDraw::drawSkin(tabStripImage.get(), GUIQuad::rect(W - bx, stripTop - 24.0f, W - 1.0f, stripTop));
  }
}

void GUIRoot::drawOverlay() {
  if (!enabled) GUIDraw::drawSkin(disabledImage.get(), GUIQuad::rect(0.0f, 0.0f, quad.width(), quad.height()));
}

void GUIRoot::drawModalOverlay() {
  if (!frame || !GUIDraw::isInitialized()) return;
  const float w = static_cast<float>(frame->getClientWidth()) * frame->getDpiScale();
  const float h = static_cast<float>(frame->getClientHeight()) * frame->getDpiScale();
  GUIDraw::begin(false);
  // Popped again before end, so that push and pop balance within this method's own pass.
  GUIDraw::pushScissor(GUIRect{0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h)}, false);
  GUIDraw::drawSkin(disabledImage.get(), GUIQuad::rect(0.0f, 0.0f, w, h));
  GUIDraw::popScissor();
  GUIDraw::end();
}

bool GUIRoot::drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) {
  return onDrop(p_x, p_y, std::move(p_payload));
}

// A null payload or one of another kind fails the cast and is refused. Files count as handled even
// when no callback is set. The callback is tested for each path, since it may be cleared while an
// earlier one is handled.
bool GUIRoot::onDrop(float, float, SmartReference<DragPayload> p_payload) {
  DragPayloadFiles* files = dynamic_cast<DragPayloadFiles*>(p_payload.get());
  if (!files) return false;
  for (const std::string& path : files->files)
    if (dropCallback) dropCallback(path.c_str());
  return true;
}

}  // namespace orvo
