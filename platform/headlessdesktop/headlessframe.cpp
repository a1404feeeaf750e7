/*
 * Keeps a window rectangle in screen pixels on a simulated desktop and draws the frame's GUI into
 * an offscreen texture of that size. Placement calls end in placeWindow, which clamps the
 * rectangle and stores it; the ones that change the size then lay the root out again. A second,
 * normal rectangle survives maximising, and a third holds the way back from full screen. GUI units
 * turn into pixels through dpiScale, and GUI y runs up from the bottom while screen y runs down. A
 * mouse resize only records a pending rectangle, which applyPendingResize turns into the real one
 * during render.
 */
#include "headlessdesktop/headlessframe.h"

#include <algorithm>
#include <cmath>

#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "core/smallops.h"
#include "gui/framegui.h"
#include "gui/guidraw.h"
#include "gui/guiroot.h"
#include "gui/windowdock.h"
#include "headlessdesktop/headlessdesktop.h"

namespace platform {

namespace {

// Every frame on this desktop is a headless frame.
bool holdsPoint(orvo::UIFrame* p_frame, int32_t p_x, int32_t p_y) {
  return static_cast<HeadlessFrame*>(p_frame)->containsPoint(p_x, p_y);
}

// Positions and sizes on this desktop stay within 2^24 pixels of the origin, so that sums of
// a position and a size (edges, centres, cursor offsets) never leave int32_t, whatever a
// workspace file or a drag asks for.
constexpr int64_t kCoordinateLimit = int64_t(1) << 24;

int32_t clampCoordinate(int64_t p_value) {
  // The limits are 64-bit, so callers can add offsets in int64_t and clamp the sum before it is
  // narrowed.
  return static_cast<int32_t>(std::clamp(p_value, -kCoordinateLimit, kCoordinateLimit));
}

int32_t clampSize(int64_t p_value) { return static_cast<int32_t>(std::clamp<int64_t>(p_value, 0, kCoordinateLimit)); }

int32_t toPixels(int32_t p_units, float p_scale) {
  // Rounds to the nearest pixel: 333 units at scale 1.5 are 499.5, so 500 pixels. Zero, negative
  // and NaN results all fail the test below and become 0.
  const double pixels = std::round(static_cast<double>(p_units) * p_scale);
  // Compared as doubles first: converting an out-of-range or NaN double is undefined.
  if (!(pixels > 0.0)) return 0;
  return clampSize(pixels >= double(kCoordinateLimit) ? kCoordinateLimit : static_cast<int64_t>(pixels));
}

}  // namespace

HeadlessFrame::HeadlessFrame(HeadlessDesktop* p_desktop, const orvo::FrameDesc& p_desc) : m_desktop(p_desktop) {
  applyDesc(p_desc);
  // The scale comes from the monitor under the requested corner and must be known before the size
  // is converted. The corner itself is already in pixels and is not scaled.
  dpiScale = m_desktop->monitor(m_desktop->monitorAt(p_desc.x, p_desc.y)).scale;
  placeWindow(p_desc.x, p_desc.y, toPixels(p_desc.width, dpiScale), toPixels(p_desc.height, dpiScale));
  // Copied back from the placed rectangle rather than from the description, so that the normal
  // rectangle holds the clamped values.
  m_normalX = m_x;
  m_normalY = m_y;
  m_normalW = m_w;
  m_normalH = m_h;
}

HeadlessFrame::~HeadlessFrame() {
  // The GUI goes before the frame's own parts; the desktop forgets the frame.
  m_desktop->forget(this);
}

orvo::MonitorInfo HeadlessFrame::currentMonitor() const {
  // The centre of the window picks the monitor, so a frame that straddles two belongs to the one
  // holding its middle. The sums fit in int32_t because placeWindow has clamped all four values.
  return m_desktop->monitor(m_desktop->monitorAt(m_x + m_w / 2, m_y + m_h / 2));
}

void HeadlessFrame::placeWindow(int32_t p_x, int32_t p_y, int32_t p_w, int32_t p_h) {
  p_x = clampCoordinate(p_x);
  p_y = clampCoordinate(p_y);
  p_w = clampSize(p_w);
  p_h = clampSize(p_h);
  const bool changed = p_x != m_x || p_y != m_y || p_h != m_h;
  m_x = p_x;
  m_y = p_y;
  m_w = p_w;
  m_h = p_h;
  if (changed) m_desktop->windowMoved(this);
}

// Rounds up, so that the client area in units covers the last partly filled unit: 1001 pixels at
// scale 1.25 are 800.8, giving 801.
int32_t HeadlessFrame::getClientWidth() { return static_cast<int32_t>(std::ceil(static_cast<float>(m_w) / dpiScale)); }
int32_t HeadlessFrame::getClientHeight() { return static_cast<int32_t>(std::ceil(static_cast<float>(m_h) / dpiScale)); }

void HeadlessFrame::getPlacement(int32_t& r_x, int32_t& r_y, int32_t& r_width, int32_t& r_height, bool& r_maximized) {
  const orvo::MonitorInfo m = currentMonitor();
  // Placement positions are relative to the work area's offset within its monitor. With a 30-pixel
  // bar on top, a normal y of 130 is reported as 100, and setPlacement adds the 30 back. Sizes are
  // given in units, and all of it describes the normal rectangle even while the frame is
  // maximised.
  r_x = m_normalX - (m.workX - m.x);
  r_y = m_normalY - (m.workY - m.y);
  r_width = static_cast<int32_t>(std::lround(static_cast<float>(m_normalW) / dpiScale));
  r_height = static_cast<int32_t>(std::lround(static_cast<float>(m_normalH) / dpiScale));
  r_maximized = m_maximized;
}

void HeadlessFrame::setPlacement(int32_t p_x, int32_t p_y, int32_t p_width, int32_t p_height, bool p_maximized) {
  const orvo::MonitorInfo m = currentMonitor();
  // The input is clamped before the offset is added and the sum again after it, so that extreme
  // values from a caller cannot push the position past the limit.
  m_normalX = clampCoordinate(int64_t(clampCoordinate(p_x)) + (m.workX - m.x));
  m_normalY = clampCoordinate(int64_t(clampCoordinate(p_y)) + (m.workY - m.y));
  m_normalW = toPixels(p_width, dpiScale);
  m_normalH = toPixels(p_height, dpiScale);
  x = p_x;
  y = p_y;
  width = p_width;
  height = p_height;
  if (p_maximized) {
    // Cleared first because maximize returns at once when the flag is set, which would leave the
    // window on its earlier rectangle.
    m_maximized = false;
    maximize();
  } else {
    m_maximized = false;
    placeWindow(m_normalX, m_normalY, m_normalW, m_normalH);
  }
}

void HeadlessFrame::getRestoreRect(int32_t& r_x, int32_t& r_y, int32_t& r_w, int32_t& r_h) {
  r_x = m_restoreX;
  r_y = m_restoreY;
  r_w = m_restoreW;
  r_h = m_restoreH;
}

void HeadlessFrame::setRestoreRect(int32_t p_x, int32_t p_y, int32_t p_w, int32_t p_h) {
  m_restoreX = p_x;
  m_restoreY = p_y;
  m_restoreW = p_w;
  m_restoreH = p_h;
}

void HeadlessFrame::setHidden(bool p_hide) {
  hidden = p_hide;
  if (p_hide) {
    // A hidden frame draws nothing: its target goes, as a swap chain would.
    m_output.reset();
    m_texture.reset();
    m_targetW = m_targetH = 0;
  }
}

void HeadlessFrame::setTransparency(int p_percent) { m_transparency = std::clamp(p_percent, 0, 100); }

void HeadlessFrame::maximize() {
  if (m_maximized) return;
  m_minimized = false;
  const orvo::MonitorInfo m = currentMonitor();
  m_maximized = true;
  // Only the window rectangle changes here; the normal rectangle stays as it was, and restore goes
  // back to it.
  placeWindow(m.workX, m.workY, m.workWidth, m.workHeight);
  if (orvo::GUIRoot* root = getRoot()) root->seatBottomBars(true);
  layoutRootToClient(0);
}

void HeadlessFrame::restore() {
  m_minimized = false;
  if (!m_maximized) return;
  m_maximized = false;
  placeWindow(m_normalX, m_normalY, m_normalW, m_normalH);
  if (orvo::GUIRoot* root = getRoot()) root->seatBottomBars(false);
  layoutRootToClient(0);
}

void HeadlessFrame::toggleFullscreen() {
  if (!fullscreen) {
    // Recorded before restore clears the flag. The restore rectangle saved next is therefore the
    // normal one, and the maximised state comes back separately on leaving.
    m_wasMaximized = m_maximized;
    if (m_maximized) restore();
    setRestoreRect(m_x, m_y, m_w, m_h);
    const orvo::MonitorInfo m = currentMonitor();
    fullscreen = true;
    // Full screen takes the monitor's whole area, where maximize takes only the work area.
    placeWindow(m.x, m.y, m.width, m.height);
    layoutRootToClient(0);
    return;
  }
  fullscreen = false;
  placeWindow(m_restoreX, m_restoreY, m_restoreW, m_restoreH);
  layoutRootToClient(0);
  // Runs after the old rectangle is back in place, since maximize chooses its monitor from the
  // window's current centre.
  if (m_wasMaximized) maximize();
}

void HeadlessFrame::activate() {
  m_minimized = false;
  m_desktop->activate(this);
}

// A minimised frame counts as inactive even while the desktop still names it as the active one.
bool HeadlessFrame::isActive() { return m_desktop->activeFrame() == this && !m_minimized; }

void HeadlessFrame::setFocus() { m_desktop->activate(this); }

void HeadlessFrame::moveWindowTo(int32_t p_x, int32_t p_y) {
  placeWindow(p_x, p_y, m_w, m_h);
  // A move also shifts the normal rectangle's corner but leaves its size alone.
  m_normalX = m_x;
  m_normalY = m_y;
}

void HeadlessFrame::endMove() {
  UIFrame::endMove();
  m_desktop->releaseMouse(this);
}

void HeadlessFrame::getPosition(int32_t& r_x, int32_t& r_y) {
  int32_t w = 0, h = 0;
  bool maximized = false;
  // Reports the normal position in placement coordinates, not the window's current corner; the
  // size and the maximised flag are discarded.
  getPlacement(r_x, r_y, w, h, maximized);
}

void HeadlessFrame::startMoveAtCursor() {
  // The capture taken here is given up by endMove or release.
  m_desktop->captureMouse(this);
  m_desktop->setCursorPos(m_x + 20, m_y + 24);
  beginMove();
}

bool HeadlessFrame::containsPoint(int32_t p_x, int32_t p_y) const {
  // The right and bottom edges are exclusive, so frames placed side by side never both hold a
  // point on their shared edge.
  return p_x >= m_x && p_y >= m_y && p_x < m_x + m_w && p_y < m_y + m_h;
}

bool HeadlessFrame::containsCursor() {
  int32_t cx = 0, cy = 0;
  m_desktop->getCursorPos(cx, cy);
  return containsPoint(cx, cy);
}

void HeadlessFrame::guiToScreen(float& r_x, float& r_y) {
  r_x = static_cast<float>(m_x) + r_x * dpiScale;
  r_y = static_cast<float>(m_y) + static_cast<float>(m_h) - r_y * dpiScale;
}

bool HeadlessFrame::isBelowWorkArea(float p_screenY) {
  const orvo::MonitorInfo m = currentMonitor();
  return p_screenY > static_cast<float>(m.workY + m.workHeight);
}

void HeadlessFrame::screenToGui(float& r_x, float& r_y) {
  const float lx = r_x - static_cast<float>(m_x), ly = r_y - static_cast<float>(m_y);
  // Each axis is tested by itself, and one outside the window gives -1 while the other may still
  // be valid. For y, the bottom pixel row maps to 0: in a window 600 pixels high at scale 1, row
  // 599 gives 0 and row 0 gives 599.
  r_x = lx < 0.0f || lx >= static_cast<float>(m_w) ? -1.0f : lx / dpiScale;
  r_y = ly < 0.0f || ly >= static_cast<float>(m_h) ? -1.0f : (static_cast<float>(m_h) - 1.0f - ly) / dpiScale;
}

void HeadlessFrame::getWorkAreaExtent(int32_t& r_right, int32_t& r_bottom) {
  const orvo::MonitorInfo m = currentMonitor();
  // These are edge positions, not sizes: a work area at y 30 with height 1050 has its bottom at
  // 1080.
  r_right = m.workX + m.workWidth;
  r_bottom = m.workY + m.workHeight;
}

int32_t HeadlessFrame::getWorkAreaTop() { return currentMonitor().workY; }

bool HeadlessFrame::ensureTarget() {
  if (!renders || nativeOnly || !orvo::GUIDraw::isInitialized()) return false;
  // An empty window still gets a target of one pixel, as a texture needs a size above zero.
  const uint32_t w = static_cast<uint32_t>(std::max(m_w, 1)), h = static_cast<uint32_t>(std::max(m_h, 1));
  if (m_output && w == m_targetW && h == m_targetH) return true;
  // Checked before the sizes are narrowed to uint16_t below, and before the existing target is
  // dropped.
  if (w > 8192 || h > 8192) return false;
  // The output is built on the texture, so it goes first here and wherever both are released.
  m_output.reset();
  m_texture.reset(new cpr::Texture);
  cpr::TextureDesc desc;
  desc.width = static_cast<uint16_t>(w);
  desc.height = static_cast<uint16_t>(h);
  desc.format = cpr::BGRA8;
  desc.sRGB = 1;
  desc.renderTarget = 1;
  m_output.reset(new cpr::Output);
  if (!m_texture->create(desc, nullptr, 0) || !m_output->createFromTexture(m_texture.get(), nullptr)) {
    m_output.reset();
    m_texture.reset();
    return false;
  }
  // Stored only on success. After a failure m_output is null, so the next call tries again
  // whatever sizes are still recorded.
  m_targetW = w;
  m_targetH = h;
  return true;
}

void HeadlessFrame::beginFrame() {
  if (!ensureTarget()) return;
  cpr::Render::setOutput(m_output.get());
  cpr::Render::setScissor({0, 0, static_cast<int32_t>(m_targetW), static_cast<int32_t>(m_targetH)});
}

void HeadlessFrame::render() {
  if (!ensureTarget()) return;
  beginFrame();
  applyPendingResize();
  const float w = static_cast<float>(m_w) / dpiScale, h = static_cast<float>(m_h) / dpiScale;
  orvo::GUIDraw::setScale(dpiScale);
  cpr::Mat::setMode(cpr::Mat::PROJECTION);
  // The projection is in GUI units with the origin at the bottom left, while setScale carries the
  // pixel scale.
  cpr::Mat::ortho(0, w, 0, h, -1, 1, 0);
  cpr::Mat::setMode(cpr::Mat::MODEL);
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0, 0, 0, 0, 1, 0);
  if (live && gui) gui->draw();
  if (client) client->draw();
  present();
}

void HeadlessFrame::present() {
  if (!m_output || !cpr::Render::isInitialized()) return;
  // Nothing shows the image, but its work must reach the device every frame: left recorded, the
  // command list of every pass since grows without bound and the next wait for the device
  // (an undo's scene read, a read-back) runs all of it at once.
  m_presentedFence = cpr::Render::flush();
}

bool HeadlessFrame::isPresentBusy() const {
  // A fence of 0 means that nothing has been presented yet, so the frame is not busy.
  return m_presentedFence != 0 && cpr::Render::isInitialized() && cpr::Render::completedFenceValue() < m_presentedFence;
}

bool HeadlessFrame::snapshot(std::vector<uint8_t>& r_pixels, uint32_t& r_width, uint32_t& r_height) {
  if (!ensureTarget()) return false;
  render();
  r_width = m_targetW;
  r_height = m_targetH;
  // Four bytes per pixel; an 800 by 600 target needs 1,920,000. The cast makes the product run in
  // size_t instead of 32 bits.
  r_pixels.assign(static_cast<size_t>(r_width) * r_height * 4, 0);
  const bool copied = cpr::Render::copyOutputToMemory(
      r_pixels.data(), cpr::Rect{0, 0, static_cast<int32_t>(r_width), static_cast<int32_t>(r_height)}, 0);
  cpr::Render::setOutput(nullptr);
  return copied;
}

bool HeadlessFrame::dragOver(orvo::UIFrame* p_frame, int32_t p_x, int32_t p_y) { return offerDragAt(p_frame, p_x, p_y); }

void HeadlessFrame::dragMoveAt(int32_t p_x, int32_t p_y) { dragOverFramesAt(this, p_x, p_y, &holdsPoint); }

bool HeadlessFrame::dropOn(orvo::UIFrame* p_frame, int32_t p_x, int32_t p_y) { return dropAtPoint(p_frame, p_x, p_y); }

void HeadlessFrame::endDragAt(int32_t p_x, int32_t p_y, bool p_includeSelf) {
  dropOnFramesAt(this, p_x, p_y, p_includeSelf, &holdsPoint);
}

int32_t HeadlessFrame::resizeEdgesAt(int32_t p_x, int32_t p_y) {
  if (m_maximized || fullscreen || !containsPoint(p_x, p_y)) return 0;
  // The zones are given in units and scaled: a border of 4 at scale 1.5 is 6 pixels, so in a
  // window 800 wide columns 0 to 5 are the left zone and 794 to 799 the right one. A corner sets
  // two flags.
  const float zx = static_cast<float>(borderX) * dpiScale, zy = static_cast<float>(borderY) * dpiScale;
  const float lx = static_cast<float>(p_x - m_x), ly = static_cast<float>(p_y - m_y);
  int32_t edges = 0;
  if (lx < zx) edges |= orvo::WindowDock::EDGE_LEFT;
  if (lx >= static_cast<float>(m_w) - zx) edges |= orvo::WindowDock::EDGE_RIGHT;
  if (ly < zy) edges |= orvo::WindowDock::EDGE_TOP;
  if (ly >= static_cast<float>(m_h) - zy) edges |= orvo::WindowDock::EDGE_BOTTOM;
  return edges;
}

void HeadlessFrame::beginEdgeResize(int32_t p_edges) {
  m_resizeEdges = p_edges;
  m_desktop->getCursorPos(m_resizeStartX, m_resizeStartY);
  // The starting rectangle and cursor are kept for the whole drag. Each update works from them
  // rather than from the last step, so dragging past the minimum size and back causes no drift.
  m_resizeFrom[0] = m_x;
  m_resizeFrom[1] = m_y;
  m_resizeFrom[2] = m_w;
  m_resizeFrom[3] = m_h;
  resizing = true;
  setAnyFrameResizing(true);
}

void HeadlessFrame::updateEdgeResize() {
  if (!resizing) return;
  int32_t cx = 0, cy = 0;
  m_desktop->getCursorPos(cx, cy);
  const int32_t dx = cx - m_resizeStartX, dy = cy - m_resizeStartY;
  int32_t x = m_resizeFrom[0], y = m_resizeFrom[1], w = m_resizeFrom[2], h = m_resizeFrom[3];
  // The root's minimum size bounds the rectangle; the edge opposite the dragged one stays.
  orvo::GUIRoot* root = getRoot();
  const int32_t minW = root ? clampSize(orvo::saturateToInt32(std::ceil(root->getMinWidth() * dpiScale))) : 1;
  const int32_t minH =
      root ? clampSize(orvo::saturateToInt32(std::ceil(root->getMinHeight(root->getMinWidth()) * dpiScale))) : 1;
  if (m_resizeEdges & orvo::WindowDock::EDGE_RIGHT) w = std::max(minW, m_resizeFrom[2] + dx);
  if (m_resizeEdges & orvo::WindowDock::EDGE_BOTTOM) h = std::max(minH, m_resizeFrom[3] + dy);
  if (m_resizeEdges & orvo::WindowDock::EDGE_LEFT) {
    // The width is bounded first and x follows from it, which keeps the right edge still. From x
    // 100 and width 400 with a minimum of 200, a drag of 300 to the right gives width 200 and x
    // 300; the right edge stays at 500. The top edge works the same way.
    w = std::max(minW, m_resizeFrom[2] - dx);
    x = m_resizeFrom[0] + m_resizeFrom[2] - w;
  }
  if (m_resizeEdges & orvo::WindowDock::EDGE_TOP) {
    h = std::max(minH, m_resizeFrom[3] - dy);
    y = m_resizeFrom[1] + m_resizeFrom[3] - h;
  }
  m_pending[0] = x;
  m_pending[1] = y;
  m_pending[2] = w;
  m_pending[3] = h;
  m_resizePending = true;
}

void HeadlessFrame::endEdgeResize() {
  if (!resizing) return;
  // A pending rectangle is left in place, so the last cursor position still takes effect at the
  // next applyPendingResize.
  resizing = false;
  setAnyFrameResizing(false);
}

void HeadlessFrame::applyPendingResize() {
  if (!m_resizePending) return;
  m_resizePending = false;
  placeWindow(m_pending[0], m_pending[1], m_pending[2], m_pending[3]);
  // The result becomes the new normal rectangle, which is sound because resizeEdgesAt offers no
  // edges while the frame is maximised or full screen.
  m_normalX = m_x;
  m_normalY = m_y;
  m_normalW = m_w;
  m_normalH = m_h;
  layoutRootToClient(m_resizeEdges);
}

void HeadlessFrame::release() {
  moving = false;
  m_output.reset();
  m_texture.reset();
  m_desktop->releaseMouse(this);
}

void HeadlessFrame::setKeepOnTop(bool p_onTop) {
  // Set before raise, so that isKeepOnTop already answers with the new state while the desktop
  // reorders its frames.
  m_keepOnTop = p_onTop;
  m_desktop->raise(this);
}

}  // namespace platform
