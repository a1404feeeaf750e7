// A headless frame: a UIFrame with a window rectangle on the headless desktop (screen pixels)
// and no native window. It keeps the placement (normal rectangle, maximised, minimised, full
// screen with its restore rectangle), title, transparency, keep-on-top and the move with the
// mouse, and draws its GUI into an offscreen target of its pixel size when the GPU library and
// GUI drawing are up. A present submits the frame's work; until the device has drawn it the frame
// is busy, and the program leaves it as it is (nothing shows it) instead of queueing more.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/desktop.h"
#include "gui/uiframe.h"

namespace cpr {
class Output;
class Texture;
}  // namespace cpr

namespace platform {

class HeadlessDesktop;

class HeadlessFrame : public orvo::UIFrame {
 public:
  HeadlessFrame(HeadlessDesktop* p_desktop, const orvo::FrameDesc& p_desc);
  ~HeadlessFrame() override;

  int32_t getWindowX() override { return m_x; }
  int32_t getWindowY() override { return m_y; }
  int32_t getClientWidth() override;
  int32_t getClientHeight() override;
  void getPlacement(int32_t& r_x, int32_t& r_y, int32_t& r_width, int32_t& r_height, bool& r_maximized) override;
  void setPlacement(int32_t p_x, int32_t p_y, int32_t p_width, int32_t p_height, bool p_maximized) override;
  void getRestoreRect(int32_t& r_x, int32_t& r_y, int32_t& r_w, int32_t& r_h) override;
  void setRestoreRect(int32_t p_x, int32_t p_y, int32_t p_w, int32_t p_h) override;
  void setTitle(const char* p_text) override { m_title = p_text ? p_text : ""; }
  void setHidden(bool p_hide) override;
  void setTransparency(int p_percent) override;
  void minimize() override { m_minimized = true; }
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
  void render() override;
  bool dragOver(orvo::UIFrame* p_frame, int32_t p_x, int32_t p_y) override;
  void dragMoveAt(int32_t p_x, int32_t p_y) override;
  bool dropOn(orvo::UIFrame* p_frame, int32_t p_x, int32_t p_y) override;
  void endDragAt(int32_t p_x, int32_t p_y, bool p_includeSelf) override;
  void release() override;
  int32_t adjustNewFrameY(int32_t p_y, int32_t) override { return p_y; }

  // The window rectangle in pixels.
  int32_t pixelWidth() const { return m_w; }
  int32_t pixelHeight() const { return m_h; }
  bool containsPoint(int32_t p_x, int32_t p_y) const;
  bool isMinimized() const { return m_minimized; }
  int transparency() const { return m_transparency; }
  const std::string& title() const { return m_title; }
  bool isKeepOnTop() const { return m_keepOnTop; }
  void setKeepOnTop(bool p_onTop);
  // Draws the frame (render) and reads the target back as BGRA rows, bottom row last as the GPU
  // library gives them; false without a GPU device or GUI drawing.
  bool snapshot(std::vector<uint8_t>& r_pixels, uint32_t& r_width, uint32_t& r_height);
  // The device still draws the image presented last.
  bool isPresentBusy() const;
  // Input written by the desktop's pump.
  orvo::Input& frameInput() { return input; }
  void setMoving(bool p_moving) { moving = p_moving; }
  // The edge-resize zones (borderX, borderY units at the left, right, bottom and top) under a
  // screen point as dock edge flags; 0 outside them, and always 0 while maximised or full screen.
  int32_t resizeEdgesAt(int32_t p_x, int32_t p_y);
  // An edge resize with the mouse: the rectangle follows the cursor, kept at the root's minimum
  // size, and is applied by applyPendingResize.
  void beginEdgeResize(int32_t p_edges);
  void updateEdgeResize();
  void endEdgeResize();
  void applyPendingResize() override;

 private:
  orvo::MonitorInfo currentMonitor() const;
  void placeWindow(int32_t p_x, int32_t p_y, int32_t p_w, int32_t p_h);
  void moveWindowTo(int32_t p_x, int32_t p_y) override;
  bool ensureTarget();

  HeadlessDesktop* m_desktop;
  int32_t m_x = 0, m_y = 0, m_w = 0, m_h = 0;
  int32_t m_normalX = 0, m_normalY = 0, m_normalW = 0, m_normalH = 0;
  int32_t m_restoreX = 0, m_restoreY = 0, m_restoreW = 0, m_restoreH = 0;
  bool m_maximized = false;
  bool m_minimized = false;
  bool m_wasMaximized = false;
  bool m_keepOnTop = false;
  int m_transparency = 0;
  int32_t m_resizeEdges = 0;
  int32_t m_resizeStartX = 0, m_resizeStartY = 0;
  int32_t m_resizeFrom[4] = {0, 0, 0, 0};
  bool m_resizePending = false;
  int32_t m_pending[4] = {0, 0, 0, 0};
  std::string m_title;
  std::unique_ptr<cpr::Texture> m_texture;
  std::unique_ptr<cpr::Output> m_output;
  uint32_t m_targetW = 0, m_targetH = 0;
  // The submission of the frame presented last.
  uint64_t m_presentedFence = 0;
};

}  // namespace platform
