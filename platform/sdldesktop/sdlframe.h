// A frame on the SDL desktop (stand-in for the Win32 frame of the application shell): one
// borderless SDL window with a Vulkan surface and its own two-image swap chain (sRGB-encoding
// B8G8R8A8 where offered), its GUI (the UIFrame base) and its input, which the desktop's pump
// writes through handleEvent as the frame's window procedure would.
//
// Positions are screen pixels, y down; "placement" positions are work-area coordinates (the
// screen position minus the work area's offset inside its monitor). Sizes are GUI units
// (pixels / dpiScale) unless they say pixels.
//
// The program draws its own caption and borders: the frame moves when its title bar asks
// (beginMove, updateMove and endMove follow the cursor's screen position), and resizes when a
// left press lands within its borders (borderX, borderY units): the edge test picks the edges,
// a hover over them shows the matching resize cursor, every mouse move while sizing computes
// the new rectangle (never smaller than the GUI root's minimum size), and applyPendingResize
// applies it once per main-loop pass. Maximising fills the monitor's work area; full screen is
// SDL's desktop full screen. Files dropped from the desktop (SDL_DROPFILE up to SDL_DROPCOMPLETE)
// become one files payload dropped at the cursor.
//
// The swap chain is made with the window (unless the description asks for none or for an
// overlay), released when the frame is hidden and made again when it is shown; it follows the
// window's size, and is rebuilt when the surface reports it out of date.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/desktop.h"
#include "gui/uiframe.h"

struct SDL_Window;
union SDL_Event;

namespace platform {

class SdlDesktop;
class SwapChain;

class SdlFrame : public orvo::UIFrame {
 public:
  SdlFrame(SdlDesktop* p_desktop, const orvo::FrameDesc& p_desc);
  ~SdlFrame() override;

  // ---- orvo::UIFrame ----
  int32_t getWindowX() override;
  int32_t getWindowY() override;
  int32_t getClientWidth() override;
  int32_t getClientHeight() override;
  void getPlacement(int32_t& r_x, int32_t& r_y, int32_t& r_width, int32_t& r_height, bool& r_maximized) override;
  void setPlacement(int32_t p_x, int32_t p_y, int32_t p_width, int32_t p_height, bool p_maximized) override;
  void getRestoreRect(int32_t& r_x, int32_t& r_y, int32_t& r_w, int32_t& r_h) override;
  void setRestoreRect(int32_t p_x, int32_t p_y, int32_t p_w, int32_t p_h) override;
  void setTitle(const char* p_text) override;
  void setHidden(bool p_hide) override;
  void setTransparency(int p_percent) override;
  void minimize() override;
  void maximize() override;
  bool isMaximized() override { return m_maximized; }
  void restore() override;
  void toggleFullscreen() override;
  void activate() override;
  bool isActive() override;
  void endMove() override;
  void getPosition(int32_t& r_x, int32_t& r_y) override;
  void startMoveAtCursor() override;
  void beginFrame() override;
  void present() override;
  bool containsCursor() override;
  void setFocus() override;
  void guiToScreen(float& r_x, float& r_y) override;
  bool isBelowWorkArea(float p_screenY) override;
  void screenToGui(float& r_x, float& r_y) override;
  void getWorkAreaExtent(int32_t& r_right, int32_t& r_bottom) override;
  int32_t getWorkAreaTop() override;
  void applyPendingResize() override;
  void render() override;
  bool dragOver(orvo::UIFrame* p_frame, int32_t p_x, int32_t p_y) override;
  void dragMoveAt(int32_t p_x, int32_t p_y) override;
  bool dropOn(orvo::UIFrame* p_frame, int32_t p_x, int32_t p_y) override;
  void endDragAt(int32_t p_x, int32_t p_y, bool p_includeSelf) override;
  void release() override;
  int32_t adjustNewFrameY(int32_t p_y, int32_t) override { return p_y; }

  // ---- The platform's side ----
  bool hasWindow() const { return m_window != nullptr; }
  // Another client destroyed the frame's X window: from now on the frame acquires and presents
  // nothing (see UIFrame::isWindowLost).
  void markWindowLost();
  SDL_Window* window() const { return m_window; }
  uint32_t windowId() const { return m_windowId; }
  // The window procedure: one SDL event of this window.
  void handleEvent(const SDL_Event& p_event);
  // When the event handed to handleEvent next happened (seconds of the GUI clock; negative:
  // now); the desktop's pump sets it for mouse buttons.
  void setEventTime(double p_time) { m_eventTime = p_time; }
  // Called by the pump after the events: a running border resize follows the cursor.
  void continueResize();
  // The window's rectangle holds the screen point.
  bool containsPoint(int32_t p_x, int32_t p_y);
  int32_t pixelWidth();
  int32_t pixelHeight();
  bool penClickSeen() const { return m_penClickSeen; }
  // The back buffers' VkFormat (0 without a swap chain).
  uint32_t backBufferFormat() const;
  // Whether a back buffer was acquired by beginFrame and not yet presented.
  bool hasBackBuffer() const { return m_acquired; }

  // Edge flags (1 left, 2 top, 4 right, 8 bottom) of the border zones under a point of the
  // client area in pixels, x from the left, y up from the bottom (the hover test when
  // p_hover). Exposed for tests.
  uint32_t edgeTest(int32_t p_x, int32_t p_y, bool p_hover);
  // The rectangle (left, top, right, bottom; screen pixels) a border drag of p_edges to the
  // cursor gives, from the window rectangle, with the minimum pixel size: each dragged edge lies
  // at the cursor plus its grab offset (left, top, right, bottom: the edge's distance from the
  // cursor when the drag began). Exposed for tests.
  static void resizeRect(uint32_t p_edges, int32_t p_cx, int32_t p_cy, int32_t p_minW, int32_t p_minH,
                         const int32_t (&p_grab)[4], int32_t (&r_rect)[4]);

 private:
  orvo::MonitorInfo currentMonitor();
  void placeWindow(int32_t p_x, int32_t p_y, int32_t p_w, int32_t p_h);
  void moveWindowTo(int32_t p_x, int32_t p_y) override;
  bool createSwapChain();
  void releaseSwapChain();
  // Brings the swap chain to the client size; logs a failure.
  void applyClientSize();
  void mouseEvent(const SDL_Event& p_event);
  void windowEvent(const SDL_Event& p_event);
  void followNormalRect(const SDL_Event& p_event);
  void hoverTest(int32_t p_x, int32_t p_y);
  void pressTest(int32_t p_x, int32_t p_y, int32_t p_screenX, int32_t p_screenY);
  void updateResize();
  void endResize();
  void dropFiles();
  // The window that had the keyboard focus was hidden: the focus goes to the shown frame in
  // front, as a desktop gives it back to the window under a closing pop-up. Without a window
  // manager nobody else would, and keys would reach no frame until the next click.
  void handFocusBack();
  // The main frame was raised or shown: the frames it owns (floating panels, menus, tooltips,
  // the drag window) go in front of it again, in their own order, as owned windows stay in
  // front of their owner. Without this a click on the main window, or its focus coming back,
  // hid every floating frame behind it.
  void keepOwnedFramesInFront();
  // The window system changed the window's size (a window manager's maximise, tiling or
  // keyboard resize): the GUI root is laid out in the new client area, as after the frame's own
  // resizes, where it used to keep its old size in a corner of the window.
  void fitRootToClient();

  SdlDesktop* m_desktop;
  SDL_Window* m_window = nullptr;
  uint32_t m_windowId = 0;
  std::unique_ptr<SwapChain> m_swapChain;
  uint64_t m_surface = 0;  // VkSurfaceKHR
  bool m_acquired = false;
  bool m_created = false;
  bool m_maximized = false;
  bool m_maximizedBeforeFullscreen = false;
  bool m_penClickSeen = false;
  double m_eventTime = -1.0;
  int32_t m_normal[4] = {0, 0, 0, 0};   // the window rectangle when last neither maximised nor full screen
  int32_t m_restore[4] = {0, 0, 0, 0};  // what maximised and full screen frames return to
  int32_t m_resizeLastX = 0, m_resizeLastY = 0;
  uint32_t m_resizeEdges = 0;
  int32_t m_resizeGrab[4] = {0, 0, 0, 0};
  int32_t m_pendingRect[4] = {0, 0, 0, 0};  // left, top, right, bottom; all 0: none
  uint32_t m_pendingEdges = 0;
  bool m_sizeChanged = false;  // the window's size changed while an image was being drawn
  std::vector<std::string> m_droppedFiles;
};

}  // namespace platform
