#include "sdldesktop/sdlframe.h"

#include <SDL.h>
#include <SDL_vulkan.h>

#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "cpr/mat.h"
#include "cpr/render.h"
#include "gui/desktop.h"
#include "gui/dragpayload.h"
#include "gui/dragpayloadfiles.h"
#include "gui/dragstate.h"
#include "gui/framegui.h"
#include "gui/guidraw.h"
#include "gui/guiroot.h"
#include "gui/windowdock.h"
#include "sdldesktop/sdldesktop.h"
#include "sdldesktop/sdlkeymap.h"
#include "sdldesktop/x11support.h"
#include "vulkandevice/swapchain.h"
#include "vulkandevice/vulkandevice.h"

namespace platform {

namespace {

// Border edges as the frame keeps them (screen orientation).
constexpr uint32_t kEdgeLeft = 1, kEdgeTop = 2, kEdgeRight = 4, kEdgeBottom = 8;
// The caption strip of floating frames along their top: no left-edge resize there.
constexpr int32_t kCaptionStrip = 14;
// Two back buffers, as the frame's swap chain has always had.
constexpr uint32_t kBackBuffers = 2;

// A resize cursor was shown by the hover test: the next move elsewhere brings the arrow back.
bool g_resizeCursorShown = false;

int32_t toPixels(int32_t p_units, float p_scale) {
  return static_cast<int32_t>(std::lround(static_cast<double>(p_units) * p_scale));
}

// The dock's edge flags (y up) of the frame's edges (y down).
int32_t dockEdges(uint32_t p_edges) {
  int32_t flags = 0;
  if (p_edges & kEdgeLeft) flags |= orvo::WindowDock::EDGE_LEFT;
  if (p_edges & kEdgeRight) flags |= orvo::WindowDock::EDGE_RIGHT;
  if (p_edges & kEdgeTop) flags |= orvo::WindowDock::EDGE_TOP;
  if (p_edges & kEdgeBottom) flags |= orvo::WindowDock::EDGE_BOTTOM;
  return flags;
}

bool between(int32_t p_v, int32_t p_low, int32_t p_high) { return p_low <= p_v && p_v <= p_high; }

// Every frame on this desktop is an SDL frame.
bool holdsPoint(orvo::UIFrame* p_frame, int32_t p_x, int32_t p_y) {
  return static_cast<SdlFrame*>(p_frame)->containsPoint(p_x, p_y);
}

}  // namespace

SdlFrame::SdlFrame(SdlDesktop* p_desktop, const orvo::FrameDesc& p_desc) : m_desktop(p_desktop) {
  applyDesc(p_desc);
  dpiScale = m_desktop->monitor(m_desktop->monitorAt(p_desc.x, p_desc.y)).scale;
  // A frame the pointer passes through (a tooltip) never takes the keyboard: it is shown once
  // it is marked so, keeping the keys where they go.
  Uint32 flags = SDL_WINDOW_BORDERLESS | (passesPointer ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
  if (nativeOnly) {
    flags |= SDL_WINDOW_UTILITY | SDL_WINDOW_ALWAYS_ON_TOP;
  } else {
    flags |= SDL_WINDOW_VULKAN;
  }
  if (orvo::UIFrame::getMainFrame()) flags |= SDL_WINDOW_SKIP_TASKBAR;
  const int32_t w = std::max(toPixels(p_desc.width, dpiScale), 1), h = std::max(toPixels(p_desc.height, dpiScale), 1);
  m_window = SDL_CreateWindow("", p_desc.x, p_desc.y, w, h, flags);
  if (!m_window) {
    orvo::logError("cannot create a window: %s", SDL_GetError());
    return;
  }
  m_windowId = SDL_GetWindowID(m_window);
  if (passesPointer) {
    x11PassPointerThrough(m_window);
    x11ShowWithoutFocus(m_window);
  }
  m_normal[0] = p_desc.x;
  m_normal[1] = p_desc.y;
  m_normal[2] = w;
  m_normal[3] = h;
  if (renders && !nativeOnly) createSwapChain();
  if (!orvo::UIFrame::getMainFrame() && orvo::UIFrame::getOpenFrames().empty()) m_desktop->openPen(this);
  SDL_SetWindowOpacity(m_window, 1.0f);
  m_created = true;
}

SdlFrame::~SdlFrame() {
  releaseSwapChain();
  m_swapChain.reset();
  if (m_surface) {
    if (const VulkanDevice* device = m_desktop->vulkanDevice())
      vkDestroySurfaceKHR(device->instance, reinterpret_cast<VkSurfaceKHR>(m_surface), nullptr);
    m_surface = 0;
  }
  m_desktop->forget(this);
  if (m_window) SDL_DestroyWindow(m_window);
}

// ---- Geometry ----

int32_t SdlFrame::getWindowX() {
  int x = 0, y = 0;
  if (m_window) SDL_GetWindowPosition(m_window, &x, &y);
  return x;
}

int32_t SdlFrame::getWindowY() {
  int x = 0, y = 0;
  if (m_window) SDL_GetWindowPosition(m_window, &x, &y);
  return y;
}

int32_t SdlFrame::pixelWidth() {
  int w = 0, h = 0;
  if (m_window) SDL_GetWindowSize(m_window, &w, &h);
  return w;
}

int32_t SdlFrame::pixelHeight() {
  int w = 0, h = 0;
  if (m_window) SDL_GetWindowSize(m_window, &w, &h);
  return h;
}

int32_t SdlFrame::getClientWidth() { return static_cast<int32_t>(std::ceil(static_cast<float>(pixelWidth()) / dpiScale)); }
int32_t SdlFrame::getClientHeight() { return static_cast<int32_t>(std::ceil(static_cast<float>(pixelHeight()) / dpiScale)); }

bool SdlFrame::containsPoint(int32_t p_x, int32_t p_y) {
  const int32_t x = getWindowX(), y = getWindowY();
  return p_x >= x && p_y >= y && p_x < x + pixelWidth() && p_y < y + pixelHeight();
}

orvo::MonitorInfo SdlFrame::currentMonitor() {
  return m_desktop->monitor(m_desktop->monitorAt(getWindowX() + pixelWidth() / 2, getWindowY() + pixelHeight() / 2));
}

void SdlFrame::placeWindow(int32_t p_x, int32_t p_y, int32_t p_w, int32_t p_h) {
  if (!m_window) return;
  SDL_SetWindowPosition(m_window, p_x, p_y);
  SDL_SetWindowSize(m_window, std::max(p_w, 1), std::max(p_h, 1));
  if (!m_maximized && !fullscreen) {
    m_normal[0] = p_x;
    m_normal[1] = p_y;
    m_normal[2] = std::max(p_w, 1);
    m_normal[3] = std::max(p_h, 1);
  }
}

void SdlFrame::getPlacement(int32_t& r_x, int32_t& r_y, int32_t& r_width, int32_t& r_height, bool& r_maximized) {
  const orvo::MonitorInfo m = currentMonitor();
  r_x = m_normal[0] - (m.workX - m.x);
  r_y = m_normal[1] - (m.workY - m.y);
  r_width = static_cast<int32_t>(std::lround(static_cast<float>(m_normal[2]) / dpiScale));
  r_height = static_cast<int32_t>(std::lround(static_cast<float>(m_normal[3]) / dpiScale));
  r_maximized = m_maximized;
}

void SdlFrame::setPlacement(int32_t p_x, int32_t p_y, int32_t p_width, int32_t p_height, bool p_maximized) {
  const orvo::MonitorInfo m = currentMonitor();
  x = p_x;
  y = p_y;
  width = p_width;
  height = p_height;
  const int32_t sx = p_x + (m.workX - m.x), sy = p_y + (m.workY - m.y);
  m_maximized = false;
  placeWindow(sx, sy, toPixels(p_width, dpiScale), toPixels(p_height, dpiScale));
  if (p_maximized) maximize();
}

void SdlFrame::getRestoreRect(int32_t& r_x, int32_t& r_y, int32_t& r_w, int32_t& r_h) {
  r_x = m_restore[0];
  r_y = m_restore[1];
  r_w = m_restore[2];
  r_h = m_restore[3];
}

void SdlFrame::setRestoreRect(int32_t p_x, int32_t p_y, int32_t p_w, int32_t p_h) {
  m_restore[0] = p_x;
  m_restore[1] = p_y;
  m_restore[2] = p_w;
  m_restore[3] = p_h;
}

void SdlFrame::getPosition(int32_t& r_x, int32_t& r_y) {
  int32_t w = 0, h = 0;
  bool maximized = false;
  getPlacement(r_x, r_y, w, h, maximized);
}

void SdlFrame::guiToScreen(float& r_x, float& r_y) {
  r_x = static_cast<float>(getWindowX()) + r_x * dpiScale;
  r_y = static_cast<float>(getWindowY() + pixelHeight()) - r_y * dpiScale;
}

void SdlFrame::screenToGui(float& r_x, float& r_y) {
  const float w = static_cast<float>(pixelWidth()), h = static_cast<float>(pixelHeight());
  const float lx = r_x - static_cast<float>(getWindowX()), ly = r_y - static_cast<float>(getWindowY());
  r_x = lx < 0.0f || lx >= w ? -1.0f : lx / dpiScale;
  r_y = ly < 0.0f || ly >= h ? -1.0f : (h - 1.0f - ly) / dpiScale;
}

bool SdlFrame::isBelowWorkArea(float p_screenY) {
  const orvo::MonitorInfo m = currentMonitor();
  return p_screenY > static_cast<float>(m.workY + m.workHeight);
}

void SdlFrame::getWorkAreaExtent(int32_t& r_right, int32_t& r_bottom) {
  const orvo::MonitorInfo m = currentMonitor();
  r_right = m.workX + m.workWidth;
  r_bottom = m.workY + m.workHeight;
}

int32_t SdlFrame::getWorkAreaTop() { return currentMonitor().workY; }

bool SdlFrame::containsCursor() {
  int32_t cx = 0, cy = 0;
  m_desktop->getCursorPos(cx, cy);
  return containsPoint(cx, cy);
}

// ---- Window state ----

void SdlFrame::setTitle(const char* p_text) {
  if (m_window) SDL_SetWindowTitle(m_window, p_text ? p_text : "");
}

void SdlFrame::setHidden(bool p_hide) {
  if (!m_window) {
    hidden = p_hide;
    return;
  }
  if (p_hide) {
    const bool focused = (SDL_GetWindowFlags(m_window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    releaseSwapChain();
    SDL_HideWindow(m_window);
    if (focused) handFocusBack();
  } else {
    if (passesPointer) {
      x11ShowWithoutFocus(m_window);
    } else {
      SDL_ShowWindow(m_window);
    }
    keepOwnedFramesInFront();
    if (renders && !nativeOnly) {
      if (!m_swapChain || !m_swapChain->isCreated()) createSwapChain();
      applyClientSize();
    }
  }
  hidden = p_hide;
}

void SdlFrame::setTransparency(int p_percent) {
  const int percent = std::clamp(p_percent, 0, 100);
  if (m_window) SDL_SetWindowOpacity(m_window, static_cast<float>((100 - percent) * 255 / 100) / 255.0f);
}

void SdlFrame::minimize() {
  if (m_window) SDL_MinimizeWindow(m_window);
}

void SdlFrame::maximize() {
  endResize();
  if (fullscreen) {
    toggleFullscreen();
    restore();
  }
  const orvo::MonitorInfo m = currentMonitor();
  const int32_t clientW = pixelWidth(), clientH = pixelHeight();
  setRestoreRect(getWindowX() - (m.workX - m.x), getWindowY() - (m.workY - m.y), clientW, clientH);
  m_maximized = true;
  placeWindow(m.workX, m.workY, m.workWidth, m.workHeight);
  if (orvo::GUIRoot* root = getRoot()) root->seatBottomBars(true);
  layoutRootToClient(0);
  applyClientSize();
  // A window that already covered the work area has nothing to return to.
  if (clientW == m.workWidth && clientH == m.workHeight) {
    m_restore[2] = 1024;
    m_restore[3] = 768;
  }
}

void SdlFrame::restore() {
  endResize();
  if (fullscreen) {
    // Leaving full screen restores as well.
    toggleFullscreen();
    return;
  }
  setPlacement(m_restore[0], m_restore[1], static_cast<int32_t>(static_cast<float>(m_restore[2]) / dpiScale),
               static_cast<int32_t>(static_cast<float>(m_restore[3]) / dpiScale), false);
  m_maximized = false;
  if (orvo::GUIRoot* root = getRoot()) root->seatBottomBars(false);
  layoutRootToClient(0);
  applyClientSize();
}

void SdlFrame::toggleFullscreen() {
  if (!m_window) return;
  if (!fullscreen) {
    m_maximizedBeforeFullscreen = m_maximized;
    if (m_maximized) restore();
    const orvo::MonitorInfo m = currentMonitor();
    setRestoreRect(getWindowX() - (m.workX - m.x), getWindowY() - (m.workY - m.y), pixelWidth(), pixelHeight());
    fullscreen = true;
    SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (orvo::GUIRoot* root = getRoot()) root->seatBottomBars(true);
    layoutRootToClient(0);
    applyClientSize();
    return;
  }
  SDL_SetWindowFullscreen(m_window, 0);
  fullscreen = false;
  m_maximized = true;  // restore() places the window back at the restore rectangle
  restore();
  if (m_maximizedBeforeFullscreen) maximize();
}

void SdlFrame::activate() {
  if (!m_window || passesPointer) return;
  const Uint32 flags = SDL_GetWindowFlags(m_window);
  if (flags & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(m_window);
  const bool focused = (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
  if (!focused) SDL_RaiseWindow(m_window);
  // Also when a window manager raised and focused the main window itself (a click on it).
  keepOwnedFramesInFront();
  if (focused) return;
  // Without a window manager nobody else hands out the keyboard focus.
  if (!(flags & SDL_WINDOW_HIDDEN)) SDL_SetWindowInputFocus(m_window);
}

bool SdlFrame::isActive() {
  if (!m_window) return false;
  const Uint32 flags = SDL_GetWindowFlags(m_window);
  return (flags & SDL_WINDOW_INPUT_FOCUS) && !(flags & SDL_WINDOW_MINIMIZED) && !(flags & SDL_WINDOW_HIDDEN);
}

void SdlFrame::setFocus() {
  if (m_window && !passesPointer) SDL_SetWindowInputFocus(m_window);
}

void SdlFrame::keepOwnedFramesInFront() {
  if (this != getMainFrame()) return;
  std::vector<SDL_Window*> owned;
  for (const std::vector<UIFrame*>* list : {&getOpenFrames(), &getPendingFrames()})
    for (UIFrame* f : *list) {
      auto* frame = static_cast<SdlFrame*>(f);
      if (frame == this || !frame->m_window || (SDL_GetWindowFlags(frame->m_window) & SDL_WINDOW_HIDDEN)) continue;
      owned.push_back(frame->m_window);
    }
  x11RaiseKeepingOrder(owned);
}

void SdlFrame::handFocusBack() {
  // The frame in front of the others is the one the user worked in last (the one a menu or a
  // panel was opened from); it is not raised, so that the stacking stays as it is.
  const std::vector<UIFrame*>& open = getOpenFrames();
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    auto* frame = static_cast<SdlFrame*>(*it);
    if (frame == this || frame->isHidden() || frame->nativeOnly || frame->passesPointer || !frame->m_window) continue;
    frame->setFocus();
    return;
  }
}

// ---- Moving ----

void SdlFrame::moveWindowTo(int32_t p_x, int32_t p_y) { placeWindow(p_x, p_y, pixelWidth(), pixelHeight()); }

void SdlFrame::endMove() {
  UIFrame::endMove();
  SDL_CaptureMouse(SDL_FALSE);
}

void SdlFrame::startMoveAtCursor() {
  SDL_CaptureMouse(SDL_FALSE);
  SDL_CaptureMouse(SDL_TRUE);
  m_desktop->setCursorPos(getWindowX() + 20, getWindowY() + 24);
  // The frames pressed before hand the held button over to this one without seeing it released:
  // its release comes to this frame and ends the move.
  for (UIFrame* f : getOpenFrames())
    if (f != this)
      for (orvo::KeyState& button : f->getInput().mouse.buttons) button.down = 0;
  beginMove();
}

// ---- Border resizing ----

uint32_t SdlFrame::edgeTest(int32_t p_x, int32_t p_y, bool p_hover) {
  if (orvo::GUIRoot* root = getRoot()) {
    if (orvo::Control* bar = root->getTitleBar();
        bar && !bar->isHidden() && bar->getQuad().contains(static_cast<float>(p_x) / dpiScale, static_cast<float>(p_y) / dpiScale))
      return 0;
  }
  const int32_t bx = static_cast<int32_t>(std::ceil(static_cast<float>(borderX) * dpiScale));
  const int32_t by = static_cast<int32_t>(std::ceil(static_cast<float>(borderY) * dpiScale));
  const int32_t w = pixelWidth(), h = pixelHeight();
  const bool main = this == getMainFrame();
  const bool yInside = !p_hover || between(p_y, 0, h);
  const bool xInside = !p_hover || between(p_x, 0, w);
  bool left = false, right = false, top = false, bottom = false;
  if (between(p_x, 0, bx) && yInside) {
    left = true;
  } else if (between(p_x, w - bx, w) && yInside) {
    right = true;
  }
  if (p_y <= by && (p_hover ? p_y >= 0 : p_y > 0) && xInside) {
    bottom = true;
  } else if (between(p_y, h - by, h) && main && xInside) {
    top = true;
  }
  // Corner zones reach along each edge.
  const float c = static_cast<float>(bx) * 4.0f * dpiScale;
  const float ct = static_cast<float>(by) * 4.0f * dpiScale;
  const float fx = static_cast<float>(p_x), fy = static_cast<float>(p_y);
  if (left) {
    if (fy >= 0.0f && fy <= c) {
      bottom = true;
    } else if (fy >= static_cast<float>(h) - ct && p_y <= h) {
      top = true;
    }
  }
  if (right && fy >= 0.0f && fy <= c) bottom = true;
  if (bottom) {
    if (fx >= 0.0f && fx <= c) {
      left = true;
    } else if (fx >= static_cast<float>(w) - c && p_x <= w) {
      right = true;
    }
  }
  if (top && fx >= 0.0f && fx <= c) left = true;
  if (!main && left && p_y >= h - kCaptionStrip) return 0;
  return (left ? kEdgeLeft : 0) | (top ? kEdgeTop : 0) | (right ? kEdgeRight : 0) | (bottom ? kEdgeBottom : 0);
}

void SdlFrame::hoverTest(int32_t p_x, int32_t p_y) {
  const uint32_t edges = edgeTest(p_x, p_y, true);
  if (edges == 0) return;
  const bool tl = (edges & kEdgeTop) && (edges & kEdgeLeft), tr = (edges & kEdgeTop) && (edges & kEdgeRight);
  const bool bl = (edges & kEdgeBottom) && (edges & kEdgeLeft), br = (edges & kEdgeBottom) && (edges & kEdgeRight);
  if (tr || bl) {
    orvo::setCursor(7);
  } else if (br || tl) {
    orvo::setCursor(6);
  } else if (edges & (kEdgeLeft | kEdgeRight)) {
    orvo::setCursor(4);
  } else {
    orvo::setCursor(5);
  }
  g_resizeCursorShown = true;
}

void SdlFrame::pressTest(int32_t p_x, int32_t p_y, int32_t p_screenX, int32_t p_screenY) {
  orvo::GUIRoot* root = getRoot();
  if (!root || !root->allWindowsDockable()) return;
  std::fill(std::begin(m_pendingRect), std::end(m_pendingRect), 0);
  // Where the press happened (the pointer may have moved on since).
  m_resizeLastX = p_screenX;
  m_resizeLastY = p_screenY;
  m_resizeEdges = edgeTest(p_x, p_y, false);
  if (m_resizeEdges != 0) {
    // Each edge keeps its distance from the pointer, so that it moves by what the pointer does.
    const int32_t wx = getWindowX(), wy = getWindowY();
    m_resizeGrab[0] = wx - p_screenX;
    m_resizeGrab[1] = wy - p_screenY;
    m_resizeGrab[2] = wx + pixelWidth() - p_screenX;
    m_resizeGrab[3] = wy + pixelHeight() - p_screenY;
    resizing = true;
    setAnyFrameResizing(true);
  }
}

void SdlFrame::resizeRect(uint32_t p_edges, int32_t p_cx, int32_t p_cy, int32_t p_minW, int32_t p_minH,
                          const int32_t (&p_grab)[4], int32_t (&r_rect)[4]) {
  int32_t& left = r_rect[0];
  int32_t& top = r_rect[1];
  int32_t& right = r_rect[2];
  int32_t& bottom = r_rect[3];
  const int32_t l = p_cx + p_grab[0], t = p_cy + p_grab[1], r = p_cx + p_grab[2], b = p_cy + p_grab[3];
  if (p_edges & kEdgeLeft) left = right >= l + p_minW ? l : right - p_minW;
  if (p_edges & kEdgeRight) right = std::max(r, left + p_minW);
  if (p_edges & kEdgeTop) top = bottom >= t + p_minH ? t : bottom - p_minH;
  if (p_edges & kEdgeBottom) bottom = std::max(b, top + p_minH);
}

void SdlFrame::updateResize() {
  orvo::GUIRoot* root = getRoot();
  if (!root || !root->allWindowsDockable() || m_maximized || m_resizeEdges == 0) return;
  int32_t cx = 0, cy = 0;
  m_desktop->getCursorPos(cx, cy);
  if (cx == m_resizeLastX && cy == m_resizeLastY) return;
  const int32_t minW = static_cast<int32_t>(std::ceil(root->getMinWidth() * dpiScale));
  const int32_t minH = static_cast<int32_t>(std::ceil(root->getMinHeight(root->getMinWidth()) * dpiScale));
  const int32_t wx = getWindowX(), wy = getWindowY();
  int32_t rect[4] = {wx, wy, wx + pixelWidth(), wy + pixelHeight()};
  resizeRect(m_resizeEdges, cx, cy, minW, minH, m_resizeGrab, rect);
  m_resizeLastX = cx;
  m_resizeLastY = cy;
  std::copy(std::begin(rect), std::end(rect), std::begin(m_pendingRect));
  m_pendingEdges = m_resizeEdges;
}

void SdlFrame::continueResize() {
  if (!resizing) return;
  // The button may have come up outside every window: the resize ends with it.
  if (!m_desktop->isLeftButtonDown()) {
    updateResize();
    endResize();
    return;
  }
  if (!m_maximized) updateResize();
}

void SdlFrame::endResize() {
  orvo::GUIRoot* root = getRoot();
  if (root && !root->allWindowsDockable()) return;
  // A rectangle still pending (the release came in the pass of the last move) is applied by
  // this pass's draw step all the same.
  resizing = false;
  m_resizeLastX = m_resizeLastY = 0;
  m_resizeEdges = 0;
  setAnyFrameResizing(false);
}

void SdlFrame::applyPendingResize() {
  const bool pending = m_pendingRect[0] || m_pendingRect[1] || m_pendingRect[2] || m_pendingRect[3];
  if (!pending) return;
  const int32_t edges = dockEdges(m_pendingEdges);
  placeWindow(m_pendingRect[0], m_pendingRect[1], m_pendingRect[2] - m_pendingRect[0], m_pendingRect[3] - m_pendingRect[1]);
  std::fill(std::begin(m_pendingRect), std::end(m_pendingRect), 0);
  applyClientSize();
  layoutRootToClient(edges);
}

void SdlFrame::fitRootToClient() {
  orvo::GUIRoot* root = getRoot();
  if (!root) return;
  // Never below what the GUI can be laid out in: a smaller window shows part of it, and the
  // layout comes back whole when the window grows again.
  const float w = std::max(static_cast<float>(getClientWidth()), root->getMinWidth());
  const float h = std::max(static_cast<float>(getClientHeight()), root->getMinHeight(w));
  const orvo::GUIQuad& quad = root->getQuad();
  if (quad.width() == w && quad.height() == h) return;
  orvo::GUIQuad q;
  q.setRect(0.0f, 0.0f, w, h);
  root->layoutFrame(q, true, 0);
}

// ---- The swap chain ----

bool SdlFrame::createSwapChain() {
  const VulkanDevice* device = m_desktop->vulkanDevice();
  if (!m_window || !device || !device->device) return false;
  if (!m_surface) {
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    if (!SDL_Vulkan_CreateSurface(m_window, device->instance, &surface)) {
      orvo::logError("swap chain creation failed: %s", SDL_GetError());
      return false;
    }
    m_surface = reinterpret_cast<uint64_t>(surface);
  }
  if (!m_swapChain) {
    SDL_Window* window = m_window;
    m_swapChain = std::make_unique<SwapChain>(*device, reinterpret_cast<VkSurfaceKHR>(m_surface), [window]() {
      int w = 0, h = 0;
      SDL_Vulkan_GetDrawableSize(window, &w, &h);
      return VkExtent2D{uint32_t(w), uint32_t(h)};
    });
  }
  SwapChainOptions options;
  options.preferSrgb = flags[2] != 0;
  options.imageCount = kBackBuffers;
  options.depth = false;
  options.vsync = orvo::presentWithVsync();
  if (!m_swapChain->create(options)) {
    if (pixelWidth() > 0 && pixelHeight() > 0) orvo::logError("swap chain creation failed");
    return false;
  }
  return true;
}

void SdlFrame::releaseSwapChain() {
  if (m_swapChain) m_swapChain->destroy();
  m_acquired = false;
}

void SdlFrame::applyClientSize() {
  if (!m_created || !m_swapChain || !m_swapChain->isCreated()) return;
  if (m_acquired) {
    // An image of the chain is being drawn: the chain is rebuilt before the next one.
    m_sizeChanged = true;
    return;
  }
  m_sizeChanged = false;
  if (m_swapChain->fitToWindow()) return;
  orvo::logError("Swap Chain resize failed (%x), desired size was %i,%i", static_cast<unsigned>(m_swapChain->lastResult()),
           pixelWidth(), pixelHeight());
  if (m_swapChain->lastResult() == VK_ERROR_DEVICE_LOST) cpr::Render::checkDeviceResult(VK_ERROR_DEVICE_LOST);
}

uint32_t SdlFrame::backBufferFormat() const { return m_swapChain ? uint32_t(m_swapChain->format()) : 0; }

void SdlFrame::beginFrame() {
  m_acquired = false;
  if (hidden || !m_swapChain || windowLost) return;
  cpr::Render::beginDebugEvent("UIFrame");
  if (m_sizeChanged) applyClientSize();
  m_swapChain->setVsync(orvo::presentWithVsync());
  m_acquired = m_swapChain->acquire();
  // The frame draws into the image it acquired, whatever work between frames (composites,
  // buffer refreshes) left current, as a headless frame draws into its target.
  if (m_acquired) cpr::Render::setOutput(nullptr);
}

void SdlFrame::markWindowLost() {
  if (windowLost) return;
  windowLost = true;
  orvo::logWarning("WARNING: a window of the program was destroyed by another program");
}

void SdlFrame::present() {
  if (!m_acquired) return;
  m_swapChain->present();
  m_acquired = false;
  cpr::Render::setDisplay(nullptr);
  cpr::Render::endDebugEvent();
}

void SdlFrame::render() {
  beginFrame();
  if (!m_acquired) return;
  const float w = static_cast<float>(getClientWidth()), h = static_cast<float>(getClientHeight());
  orvo::GUIDraw::setScale(dpiScale);
  cpr::Mat::setMode(cpr::Mat::PROJECTION);
  cpr::Mat::ortho(0, w, 0, h, -1, 1, 0);
  cpr::Mat::setMode(cpr::Mat::MODEL);
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL | cpr::Render::CLEAR_DEPTH | cpr::Render::CLEAR_STENCIL, 0, 0, 0, 0, 1, 0);
  if (live && gui && orvo::GUIDraw::isInitialized()) gui->draw();
  present();
}

// ---- Drag and drop ----

bool SdlFrame::dragOver(orvo::UIFrame* p_frame, int32_t p_x, int32_t p_y) { return offerDragAt(p_frame, p_x, p_y); }

bool SdlFrame::dropOn(orvo::UIFrame* p_frame, int32_t p_x, int32_t p_y) { return dropAtPoint(p_frame, p_x, p_y); }

void SdlFrame::dragMoveAt(int32_t p_x, int32_t p_y) { dragOverFramesAt(this, p_x, p_y, &holdsPoint); }

void SdlFrame::endDragAt(int32_t p_x, int32_t p_y, bool p_includeSelf) {
  dropOnFramesAt(this, p_x, p_y, p_includeSelf, &holdsPoint);
}

void SdlFrame::dropFiles() {
  std::vector<std::string> files;
  files.swap(m_droppedFiles);
  if (getModalFrame() || files.empty()) return;
  orvo::SmartReference<orvo::DragPayloadFiles> payload(new orvo::DragPayloadFiles);
  payload->files = std::move(files);
  orvo::setDragPayload(orvo::SmartReference<orvo::DragPayload>(payload.get()));
  int32_t cx = 0, cy = 0;
  m_desktop->getCursorPos(cx, cy);
  endDragAt(cx, cy, true);
  orvo::clearDragState();
  orvo::forceRedraws(2);
}

void SdlFrame::release() {
  moving = false;
  releaseSwapChain();
}

// ---- The window procedure ----

void SdlFrame::handleEvent(const SDL_Event& p_event) {
  orvo::Input& in = input;
  switch (p_event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // In order through the input's queue, so that a press and release within one pass are
      // both seen, each with the modifiers held at its time; a held key's repeats are no news.
      if (const int32_t key = keyFromScancode(p_event.key.keysym.scancode); key && !p_event.key.repeat)
        in.queueKey(key, p_event.type == SDL_KEYDOWN);
      break;
    case SDL_TEXTINPUT:
      in.queueText(p_event.text.text);
      break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
      mouseEvent(p_event);
      break;
    case SDL_WINDOWEVENT:
      windowEvent(p_event);
      break;
    case SDL_DROPBEGIN:
      m_droppedFiles.clear();
      break;
    case SDL_DROPFILE:
      if (p_event.drop.file) {
        // The whole path: a Linux path runs to 4095 bytes, and one cut short names another file.
        std::string path(p_event.drop.file);
        std::replace(path.begin(), path.end(), '\\', '/');
        m_droppedFiles.push_back(std::move(path));
      }
      break;
    case SDL_DROPCOMPLETE:
      dropFiles();
      break;
    default:
      break;
  }
}

// The window system may move or resize a window itself (a window manager's move or tiling, a
// monitor taken away): the rectangle the window returns to and that the frame reports as its
// placement follows it, as long as the window is in its normal state.
void SdlFrame::followNormalRect(const SDL_Event& p_event) {
  if (!m_window || m_maximized || fullscreen) return;
  const Uint32 flags = SDL_GetWindowFlags(m_window);
  if (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_HIDDEN | SDL_WINDOW_FULLSCREEN)) return;
  if (p_event.window.event == SDL_WINDOWEVENT_MOVED) {
    m_normal[0] = p_event.window.data1;
    m_normal[1] = p_event.window.data2;
  } else {
    m_normal[2] = std::max(p_event.window.data1, 1);
    m_normal[3] = std::max(p_event.window.data2, 1);
  }
}

void SdlFrame::windowEvent(const SDL_Event& p_event) {
  switch (p_event.window.event) {
    case SDL_WINDOWEVENT_MOVED:
      followNormalRect(p_event);
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      followNormalRect(p_event);
      // A border resize applies the size itself, once per pass.
      if (!resizing) {
        applyClientSize();
        fitRootToClient();
      }
      break;
    case SDL_WINDOWEVENT_CLOSE: {
      // The window manager's close (its button, Alt+F4) is the desktop's close command: it
      // asks the main frame, whichever frame it was given to.
      UIFrame* main = getMainFrame();
      if (main) {
        requestMainFrameClose();
      } else {
        closeRequested = true;
      }
      break;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      // The focus that reached a tooltip for a moment is not taken up.
      focusGained = !passesPointer;
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST: {
      // A button the window system still holds is not let go: the focus went away under it (a
      // drag window or a torn-out frame of this program took it on opening, and the held
      // button's events follow it there). Seen as released here, the press would end the drag or
      // the move it started at once.
      const bool buttonHeld = SDL_GetGlobalMouseState(nullptr, nullptr) != 0;
      input.releaseAll(!buttonHeld);
      SDL_CaptureMouse(SDL_FALSE);
      moving = false;
      resizing = false;
      setAnyFrameResizing(false);
      break;
    }
    case SDL_WINDOWEVENT_EXPOSED:
      repaintRequested = true;
      break;
    default:
      break;
  }
}

void SdlFrame::mouseEvent(const SDL_Event& p_event) {
  orvo::Input& in = input;
  const int32_t clientH = pixelHeight();
  if (p_event.type == SDL_MOUSEWHEEL) {
    // Every notch of the pass counts.
    const int32_t notches = p_event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -p_event.wheel.y : p_event.wheel.y;
    in.queueWheel(notches * 12);
    return;
  }
  const int32_t px = p_event.type == SDL_MOUSEMOTION ? p_event.motion.x : p_event.button.x;
  const int32_t py = p_event.type == SDL_MOUSEMOTION ? p_event.motion.y : p_event.button.y;
  const int32_t gx = static_cast<int32_t>(static_cast<float>(px) / dpiScale);
  // Pixel row py from the top holds GUI row H - 1 - py (y up), as the frame's drawing puts it there:
  // a pixel stands for its bottom-left corner on both axes.
  const int32_t gy = static_cast<int32_t>(static_cast<float>(clientH - 1 - py) / dpiScale);
  orvo::GUIRoot* root = getRoot();
  if (p_event.type == SDL_MOUSEMOTION) {
    in.queueMove(gx, gy);
    if (!resizing) {
      if (g_resizeCursorShown) {
        orvo::setCursor(0);
        g_resizeCursorShown = false;
      }
      if (!m_maximized && root && root->allWindowsDockable()) hoverTest(px, clientH - py);
    }
    if (resizing && !m_maximized) updateResize();
    return;
  }
  const bool down = p_event.type == SDL_MOUSEBUTTONDOWN;
  int index = -1;
  switch (p_event.button.button) {
    case SDL_BUTTON_LEFT: index = orvo::Control::LEFT; break;
    case SDL_BUTTON_MIDDLE: index = orvo::Control::MIDDLE; break;
    case SDL_BUTTON_RIGHT: index = orvo::Control::RIGHT; break;
    default: return;
  }
  orvo::UIFrame* main = getMainFrame();
  // SDL gives a held button's events to the window with the keyboard focus: a frame pressed
  // without it takes it, as a window manager's click gives it, so that a drag begun here (a
  // floating frame moved by its caption, a slider) stays with this frame.
  if (down && index != orvo::Control::RIGHT && !(SDL_GetWindowFlags(m_window) & SDL_WINDOW_INPUT_FOCUS))
    SDL_SetWindowInputFocus(m_window);
  if (index == orvo::Control::LEFT) {
    if (down) {
      if (this == main && topFrame() != main) setMainFrameInFront(true);
      if (p_event.button.which == SDL_TOUCH_MOUSEID) m_penClickSeen = true;
      if (!resizing && !m_maximized) pressTest(px, clientH - py, getWindowX() + px, getWindowY() + py);
    } else if (resizing) {
      endResize();
    }
  }
  // In order through the input's queue, so that every press and release of a slow pass counts:
  // a second click within it waits for the next pass instead of merging with the first.
  in.queueButton(index, down, gx, gy, m_eventTime);
  if (!in.pen.inRange) {
    // The mouse is a pen at full pressure.
    const bool pressing = index != orvo::Control::RIGHT && down;
    in.pen.sample.pressure = pressing ? 1.0f : 0.0f;
    in.pen.sample.kind = 0;
  }
  if (index == orvo::Control::RIGHT) {
    activate();
    if (this == main) setMainFrameInFront(true);
  }
}

}  // namespace platform
