// The frame module's window management by name: finding the frame of a window, showing,
// hiding, toggling and showing modally, opening floating frames around stacks, fitting and
// closing frames, and the drop feedback and docking of a frame moved over other frames.
#include <algorithm>
#include <cmath>

#include "gui/desktop.h"
#include "gui/framegui.h"
#include "gui/guiroot.h"
#include "gui/uiframe.h"
#include "gui/windowcolumn.h"
#include "gui/windowdock.h"
#include "gui/windowrow.h"
#include "gui/windowstack.h"

namespace orvo {

namespace {

constexpr float kCaptionHeight = 18.0f;

// The dock under the pointer shows where a moved frame's content would land, and takes it on
// release.
bool dockHoverDrop(WindowDock* p_dock, int32_t p_x, int32_t p_y, WindowDock* p_moved) {
  return p_dock && p_dock->hoverDrop(p_x, p_y, p_moved);
}
bool dockDropAt(WindowDock* p_dock, int32_t p_x, int32_t p_y, WindowDock* p_moved) {
  return p_dock && p_dock->dropAt(p_x, p_y, p_moved);
}

// A frame of W x H pixels placed at (r_x, r_y) is moved into the work area of the monitor that
// holds its centre, so that none of it lies off the screen; one larger than the work area keeps
// its top-left corner (and with it the caption) inside.
void keepInsideWorkArea(const Desktop& p_desktop, int32_t p_w, int32_t p_h, int32_t& r_x, int32_t& r_y) {
  const MonitorInfo mon = p_desktop.monitor(p_desktop.monitorAt(r_x + p_w / 2, r_y + p_h / 2));
  if (mon.workWidth <= 0 || mon.workHeight <= 0) return;
  r_x = std::max(std::min(r_x, mon.workX + mon.workWidth - p_w), mon.workX);
  r_y = std::max(std::min(r_y, mon.workY + mon.workHeight - p_h), mon.workY);
}

// The title a frame holding only this stack shows: its current window's text.
std::string stackTitle(const WindowStack* p_stack) {
  const std::string selected = p_stack->selectedName();
  for (const SmartReference<Window>& w : p_stack->getWindows())
    if (w->getName() == selected) return w->getText();
  return p_stack->getWindows().empty() ? std::string() : std::string(p_stack->getWindows().front()->getText());
}

// What a floating frame's native title says: its caption's text when it has one, else the
// titles of the windows its visible stacks show, in column, row and stack order, each once,
// joined by ", ".
std::string floatingTitleOf(UIFrame* p_frame) {
  GUIRoot* root = p_frame->getRoot();
  if (!root) return std::string();
  if (Control* caption = root->getTitleBar())
    if (caption->getText()[0] != '\0') return caption->getText();
  WindowDock* d = root->getDock();
  if (!d) return std::string();
  std::vector<std::string> titles;
  for (const SmartReference<WindowColumn>& column : d->getColumns()) {
    if (column->isHidden()) continue;
    for (const SmartReference<WindowRow>& row : column->getRows()) {
      if (row->isHidden()) continue;
      for (const SmartReference<WindowStack>& stack : row->getStacks()) {
        if (stack->isHidden()) continue;
        const std::string title = stackTitle(stack.get());
        if (!title.empty() && std::find(titles.begin(), titles.end(), title) == titles.end()) titles.push_back(title);
      }
    }
  }
  std::string joined;
  for (const std::string& title : titles) joined += (joined.empty() ? "" : ", ") + title;
  return joined;
}

// Open frames, then pending ones.
std::vector<UIFrame*> allFrames() {
  std::vector<UIFrame*> frames = UIFrame::getOpenFrames();
  for (UIFrame* f : UIFrame::getPendingFrames()) frames.push_back(f);
  return frames;
}

// A new frame from the description holding the stack, w x h, alone in its dock (one column,
// one row), its grab handle hidden; the caption shows the stack's title when asked and some
// window in it is not fixed.
UIFrame* createStackFrame(const FrameDesc& p_desc, WindowStack* p_stack, float w, float h, bool p_caption) {
  SmartReference<WindowStack> keep(p_stack);
  UIFrame* frame = UIFrame::create(p_desc);
  if (!frame) return nullptr;
  p_stack->setQuad(GUIQuad::rect(0.0f, 0.0f, w, h));
  p_stack->grabHandle->setHidden(true);
  p_stack->setQuad(GUIQuad(p_stack->getQuad()));
  SmartReference<WindowColumn> column(new WindowColumn(frame->getDpiScale()));
  SmartReference<WindowRow> row(new WindowRow(frame->getDpiScale()));
  row->setQuad(GUIQuad::rect(0.0f, 0.0f, w, h));
  row->addStack(keep);
  column->addRow(row);
  GUIRoot* root = frame->getRoot();
  if (root && root->getDock()) {
    root->getDock()->addColumn(column, 0.0f, w);
    if (!root->getDock()->allWindowsFixed() && p_caption && root->getTitleBar())
      root->getTitleBar()->setText(stackTitle(p_stack).c_str());
  }
  UIFrame::setMainFrameInFront(false);
  return frame;
}

}  // namespace

void UIFrame::refreshFloatingTitles() {
  for (UIFrame* f : s_openFrames) {
    if (f == s_mainFrame) continue;
    const std::string title = floatingTitleOf(f);
    if (title == f->floatingTitle) continue;
    f->floatingTitle = title;
    f->setTitle(title.c_str());
  }
}

bool UIFrame::holdsWindow(UIFrame* p_frame, const std::string& p_name, bool p_visibleOnly) {
  GUIRoot* root = p_frame ? p_frame->getRoot() : nullptr;
  return root && root->isWindowShown(p_name, p_visibleOnly);
}

UIFrame* UIFrame::findFrameOfWindow(const std::string& p_name) {
  for (UIFrame* f : allFrames())
    if (holdsWindow(f, p_name, false)) return f;
  return nullptr;
}

bool UIFrame::isWindowVisible(const std::string& p_name) {
  for (UIFrame* f : allFrames())
    if (!f->hidden && holdsWindow(f, p_name, true)) return true;
  return false;
}

UIFrame* UIFrame::findActiveFrame() {
  for (UIFrame* f : s_openFrames)
    if (f->isActive()) return f;
  return nullptr;
}

UIFrame* UIFrame::topFrame() {
  if (s_mainFrameInFront) return s_mainFrame;
  for (auto it = s_openFrames.rbegin(); it != s_openFrames.rend(); ++it)
    if (!holdsWindow(*it, "tooltip", true) && !isQueuedForDeletion(*it)) return *it;
  return nullptr;
}

void UIFrame::showWindow(SmartReference<Window> p_window) {
  if (!p_window) return;
  const std::string name = p_window->getName();
  clearHover();
  closeTooltip();
  // A frame of this window closed earlier in the pass is kept instead of deleted; it stays in
  // the list it was in (open or pending) and is found there below.
  for (auto it = s_framesToDelete.rbegin(); it != s_framesToDelete.rend(); ++it)
    if (holdsWindow(*it, name, false)) {
      s_framesToDelete.erase(std::next(it).base());
      break;
    }
  // Pending frames are searched after the open ones, so that a window shown twice before the
  // next update keeps its one frame.
  for (UIFrame* f : allFrames()) {
    GUIRoot* root = f->getRoot();
    if (!root || !root->showWindowInDock(name)) continue;
    resetInput();
    f->setHidden(false);
    f->activate();
    setKeyboardFocus(SmartReference<Control>(p_window.get()), nullptr);
    WindowDock* d = root->getDock();
    Control* caption = root->getTitleBar();
    if (d && !d->allWindowsFixed() && caption) caption->setText(p_window->getText());
    p_window->onShow();
    return;
  }
  SmartReference<WindowStack> stack(new WindowStack);
  stack->addWindow(p_window);
  stack->setQuad(GUIQuad::rect(0.0f, 0.0f, stack->getPreferredWidth(), stack->getPreferredHeight()));
  setKeyboardFocus(SmartReference<Control>(p_window.get()), nullptr);
  openStackFrame(stack.get(), true, false, true, true, true);
  p_window->onShow();
}

void UIFrame::hideWindow(const std::string& p_name) {
  if (s_modalFrame && findFrameOfWindow(p_name) == s_modalFrame) {
    s_modalFrame = nullptr;
    enableAllRoots();
  }
  for (UIFrame* f : allFrames()) {
    WindowDock* d = f->dock();
    // The dock hides the window in its column, hides a column left without a visible stack and
    // closes its gap.
    if (!d || !d->hideWindow(p_name)) continue;
    if (d->columnCount(true) == 0) f->setHidden(true);
    dropKeyboardFocusIn(f, true);
    return;
  }
}

void UIFrame::dropKeyboardFocusIn(UIFrame* p_frame, bool p_onlyWhenHidden) {
  // A field of a frame that closed, or of a window that was hidden, that kept the keys would
  // take what is typed out of sight and, as it captures shortcuts, keep every other window's
  // shortcuts from firing until the next click. The keys go to nobody instead; the field
  // commits what it holds as it loses them.
  SmartReference<Control> focus = getKeyboardFocus();
  if (!focus || !p_frame || !p_frame->getRoot()) return;
  bool hidden = p_frame->hidden;
  const Control* top = focus.get();
  for (; top->parentControl(); top = top->parentControl()) hidden = hidden || top->isHidden();
  if (top != p_frame->getRoot() || (p_onlyWhenHidden && !hidden)) return;
  setKeyboardFocus(nullptr);
}

void UIFrame::toggleWindow(SmartReference<Window> p_window) {
  if (!p_window) return;
  for (UIFrame* f : s_openFrames)
    if (!f->hidden && holdsWindow(f, p_window->getName(), true)) {
      hideWindow(p_window->getName());
      return;
    }
  showWindow(p_window);
}

void UIFrame::showWindowModal(SmartReference<Window> p_window) {
  if (!p_window) return;
  showWindow(p_window);
  s_modalFrame = findFrameOfWindow(p_window->getName());
  for (UIFrame* f : s_openFrames)
    if (f != s_modalFrame && f->getRoot()) f->getRoot()->setEnabled(false);
  // The frames under the modal one get no input: a control of theirs holding a button (a
  // spinner being dragged) would never see the release, and its cursor lock would stay on over
  // the dialog, the pointer hidden and held in place.
  for (int button = 0; button < Input::kButtonCount; ++button) {
    SmartReference<Control> held = getCapturedControl(button);
    if (!held) continue;
    SmartReference<Control> top = held;
    while (SmartReference<Control> parent = top->getParent()) top = parent;
    bool live = false;
    for (UIFrame* f : s_openFrames)
      if ((f == s_modalFrame || f->isKeepActiveUnderModal()) && f->getGUI() && f->getGUI()->getRoot().get() == top.get())
        live = true;
    if (!live) abandonMouseCapture(button);
  }
}

UIFrame* UIFrame::openStackFrame(WindowStack* p_stack, bool p_usePreferredSize, bool p_atCursor, bool p_rightOfCursor,
                                 bool p_caption, bool p_border) {
  if (!p_stack) return nullptr;
  SmartReference<WindowStack> keep(p_stack);
  float w = 0.0f, h = 0.0f;
  if (p_usePreferredSize) {
    w = p_stack->getPreferredWidth();
    if (w == 0.0f) w = std::max(p_stack->getQuad().width(), p_stack->getMinWidth());
    h = p_stack->getPreferredHeight();
    if (h == 1.0f) h = std::max(p_stack->getQuad().height(), p_stack->getMinHeight());
  } else {
    w = p_stack->getMinWidth();
    h = p_stack->getMinHeight();
  }
  const int32_t m = p_border ? 3 : 0;
  const int32_t W = static_cast<int32_t>(w) + 2 * m;
  const int32_t H = static_cast<int32_t>(h) + m + (p_caption ? static_cast<int32_t>(kCaptionHeight) : 0);
  UIFrame* main = s_mainFrame;
  const float s = main ? main->dpiScale : 1.0f;
  int32_t fx = 0, fy = 0;
  Desktop* desktop = getDesktop();
  if (p_atCursor && desktop) {
    int32_t cx = 0, cy = 0;
    desktop->getCursorPos(cx, cy);
    int32_t offset = 0;
    if (main) {
      const MonitorInfo mon = desktop->monitor(desktop->monitorAt(main->getWindowX(), main->getWindowY()));
      offset = mon.x - mon.workX;
    }
    fx = cx + offset;
    fy = cy;
  } else if (main) {
    int32_t x0 = 0, y0 = 0, W0 = 0, H0 = 0;
    bool maximized = false;
    main->getPlacement(x0, y0, W0, H0, maximized);
    fx = static_cast<int32_t>(x0 + 0.5 * static_cast<int32_t>(static_cast<float>(W0 - W) * s));
    fy = static_cast<int32_t>(y0 + 0.5 * static_cast<int32_t>(static_cast<float>(H0 - H) * s));
    // Centred over a main frame near a screen edge, a frame larger than it would reach past the
    // edge (a colour picker opened from a small window in a corner had its OK button off the
    // screen). A frame at the cursor is left where it is: the pointer moves it from there.
    if (desktop) {
      keepInsideWorkArea(*desktop, static_cast<int32_t>(std::ceil(static_cast<float>(W) * s)),
                         static_cast<int32_t>(std::ceil(static_cast<float>(H) * s)), fx, fy);
    }
  }
  if (!p_rightOfCursor) fx -= static_cast<int32_t>(s * w);
  FrameDesc desc;
  desc.x = fx;
  desc.y = main ? main->adjustNewFrameY(fy, H) : fy;
  desc.width = W;
  desc.height = H;
  desc.hasCaption = p_caption ? 1 : 0;
  desc.borderX = desc.borderY = static_cast<uint32_t>(m);
  return createStackFrame(desc, p_stack, w, h, p_caption);
}

UIFrame* UIFrame::openStackFrameAtCursor(WindowStack* p_stack) {
  Desktop* desktop = getDesktop();
  if (!p_stack || !desktop) return nullptr;
  SmartReference<WindowStack> keep(p_stack);
  const float w = p_stack->getQuad().width(), h = p_stack->getQuad().height();
  int32_t cx = 0, cy = 0;
  desktop->getCursorPos(cx, cy);
  UIFrame* main = s_mainFrame;
  if (main) {
    const MonitorInfo mon = desktop->monitor(desktop->monitorAt(main->getWindowX(), main->getWindowY()));
    cx += mon.x - mon.workX;
  }
  FrameDesc desc;
  desc.x = cx;
  desc.width = static_cast<int32_t>(w) + 6;
  desc.height = static_cast<int32_t>(h) + 21;
  desc.y = main ? main->adjustNewFrameY(cy, desc.height) : cy;
  return createStackFrame(desc, p_stack, w, h, true);
}

void UIFrame::fitToContent(UIFrame* p_frame, float& r_width, float p_height) {
  if (!p_frame) return;
  GUIRoot* root = p_frame->getRoot();
  WindowDock* d = p_frame->dock();
  if (d && d->allWindowsFixed()) return;
  if (root && root->getTitleBar()) {
    float cw = 0.0f, ch = 0.0f;
    bool sx = false, sy = false;
    root->getTitleBar()->getLayoutSize(cw, ch, sx, sy);
    r_width = std::max(r_width, cw);
  }
  const int32_t W = 2 * std::max(p_frame->borderX, 0) + static_cast<int32_t>(r_width);
  const int32_t H = std::max(p_frame->borderY, 0) + (p_frame->hasCaption ? static_cast<int32_t>(kCaptionHeight) : 0) +
                    static_cast<int32_t>(p_height);
  int32_t px = 0, py = 0, pw = 0, ph = 0;
  bool maximized = false;
  p_frame->getPlacement(px, py, pw, ph, maximized);
  if (W == pw && H == ph) return;
  p_frame->setPlacement(px, py, W, H, false);
  if (root) root->layoutFrame(GUIQuad::rect(0.0f, 0.0f, static_cast<float>(W), static_cast<float>(H)), true, 0);
}

void UIFrame::handleClose(UIFrame* p_frame) {
  if (!p_frame) return;
  dropKeyboardFocusIn(p_frame, false);
  if (p_frame->onClose) p_frame->onClose(p_frame);
  WindowDock* d = p_frame->dock();
  if (d) d->notifyStacksHidden();
  if (d && d->allWindowsFixed() && d->anyWindowHidesOnClose()) {
    // A modal frame closed by its caption lets the others take input again, as hiding its
    // window does: they stayed disabled with nothing left to enable them.
    if (p_frame == s_modalFrame) {
      s_modalFrame = nullptr;
      enableAllRoots();
    }
    p_frame->setHidden(true);
    return;
  }
  if (d) d->notifyStacksDetach();
  scheduleDestroy(p_frame);
}

bool UIFrame::hoverCandidate(UIFrame* p_moved, UIFrame* p_frame) {
  if (p_frame == p_moved || p_frame->moving || p_frame->hidden) return false;
  WindowDock* d = p_frame->dock();
  if (!d || d->allWindowsPinned() || !d->allWindowsFixed()) return false;
  WindowDock* moved = p_moved->dock();
  return !(moved && moved->allWindowsPinned()) || p_frame == s_mainFrame;
}

bool UIFrame::containsScreenPoint(UIFrame* p_frame, int32_t p_x, int32_t p_y) {
  const float t = p_frame->dpiScale;
  if (static_cast<float>(p_x - p_frame->getWindowX()) / t < 0.0f) return false;
  if (static_cast<float>(p_y - p_frame->getWindowY()) / t < 0.0f) return false;
  int32_t px = 0, py = 0, pw = 0, ph = 0;
  bool maximized = false;
  p_frame->getPlacement(px, py, pw, ph, maximized);
  const int32_t gx = static_cast<int32_t>(static_cast<float>(p_x) / t);
  const int32_t gy = static_cast<int32_t>(static_cast<float>(p_y) / t);
  const int32_t left = static_cast<int32_t>(static_cast<float>(px) / t);
  const int32_t top = static_cast<int32_t>(static_cast<float>(py) / t);
  return gx >= left && gx < left + pw && gy >= top && gy < top + ph;
}

void UIFrame::hoverFrameAt(UIFrame* p_frame, int32_t p_x, int32_t p_y) {
  if (!p_frame) return;
  WindowDock* moved = p_frame->dock();
  GUIRoot* root = p_frame->getRoot();
  if (!moved || !moved->allWindowsFixed() || !root || !root->allWindowsDockable()) return;
  for (UIFrame* f : s_openFrames) {
    if (WindowDock* d = f->dock()) d->clearDropHighlights();
    f->setTransparency(0);
  }
  if (p_frame == s_mainFrame) return;
  for (auto it = s_openFrames.rbegin(); it != s_openFrames.rend(); ++it) {
    UIFrame* g = *it;
    if (!hoverCandidate(p_frame, g) || !containsScreenPoint(g, p_x, p_y)) continue;
    const float t = g->dpiScale;
    const int32_t lx = static_cast<int32_t>(static_cast<float>(p_x - g->getWindowX()) / t);
    const int32_t ly = static_cast<int32_t>(g->getRoot()->getQuad().height()) -
                       static_cast<int32_t>(static_cast<float>(p_y - g->getWindowY()) / t);
    if (dockHoverDrop(g->dock(), lx, ly, moved)) p_frame->setTransparency(50);
    return;
  }
}

void UIFrame::dropFrameAt(UIFrame* p_frame, int32_t p_x, int32_t p_y) {
  if (!p_frame) return;
  WindowDock* moved = p_frame->dock();
  GUIRoot* root = p_frame->getRoot();
  if (!moved || !moved->allWindowsFixed() || !root || !root->allWindowsDockable()) return;
  for (UIFrame* f : s_openFrames)
    if (WindowDock* d = f->dock()) d->clearDropHighlights();
  if (p_frame == s_mainFrame) return;
  for (auto it = s_openFrames.rbegin(); it != s_openFrames.rend(); ++it) {
    UIFrame* g = *it;
    if (!hoverCandidate(p_frame, g)) continue;
    const bool inside = containsScreenPoint(g, p_x, p_y);
    const float t = g->dpiScale;
    const int32_t lx = static_cast<int32_t>(static_cast<float>(p_x - g->getWindowX()) / t);
    const int32_t ly = static_cast<int32_t>(g->getRoot()->getQuad().height()) -
                       static_cast<int32_t>(static_cast<float>(p_y - g->getWindowY()) / t);
    if (inside && dockDropAt(g->dock(), lx, ly, moved)) {
      scheduleDestroy(p_frame);
      return;
    }
    p_frame->setTransparency(0);
    if (inside) return;
  }
}

}  // namespace orvo
