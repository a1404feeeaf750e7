/*
 * Turns pointer events on the canvas into calls on the owning window. The constructor binds the
 * input callbacks, and the handlers that need a position first map the pointer into map UV with
 * pointerUV. A left drag runs the press path again with the new movement, while m_painted
 * remembers until the release that there is something to commit. The window pointer becomes null
 * after detach, so code that uses it tests it first. Drawing shows the current map's texture, then
 * hands the window a pixel rectangle for the wireframe.
 */
#include "bake/bakerpaintsurface.h"

#include <algorithm>

#include "bake/bakerpaintwindow.h"
#include "core/cursor.h"
#include "cpr/render.h"
#include "gui/guidraw.h"

namespace orvo {

namespace {

constexpr int kCrossCursor = 2;
constexpr uint16_t kShift = 1, kCtrl = 2, kAlt = 4;

}  // namespace

BakerPaintSurface::BakerPaintSurface(BakerPaintWindow* p_window) : m_window(p_window) {
  onDown = [this]() { press(); };
  onDrag = [this]() { drag(); };
  onUp = [this]() { release(); };
  onMove = [this]() { move(); };
  onWheel = [this]() { zoomByWheel(); };
  onHoverEnter = [this]() { hover(true); };
  onHoverLeave = [this]() { hover(false); };
}

BakerPaintSurface::~BakerPaintSurface() {
  // Balances a push that no leave event has undone; otherwise the cross would stay on the cursor
  // stack.
  if (m_cursorPushed) popCursor();
}

void BakerPaintSurface::pointerUV(float& r_u, float& r_v, float& r_du, float& r_dv) const {
  r_u = r_v = r_du = r_dv = 0.0f;
  if (!m_window) return;
  float left = 0.0f, bottom = 0.0f;
  Control::toRoot(parent, left, bottom);
  left += quad.left();
  bottom += quad.bottom();
  // At least one unit, so a canvas without a size yet divides by 1 and not by 0.
  const float w = std::max(quad.width(), 1.0f), h = std::max(quad.height(), 1.0f);
  const float zoom = m_window->zoom;
  r_u = m_window->panU + zoom * (x - left) / w;
  r_v = m_window->panV + zoom * (y - bottom) / h;
  // Movement takes the zoom but not the pan: at zoom 0.25, 40 units on a canvas 400 wide are 0.025
  // in UV.
  r_du = zoom * dx / w;
  r_dv = zoom * dy / h;
}

void BakerPaintSurface::press() {
  if (!m_window || button != LEFT) return;
  float u, v, du, dv;
  pointerUV(u, v, du, dv);
  if (modifiers & kAlt) {
    m_window->pickColor(u, v);
    return;
  }
  const bool ctrl = (modifiers & kCtrl) != 0;
  int colorKind = ctrl ? 1 : 0;
  float start = 1.0f, end = 1.0f;
  if (currentPen.kind != 0) {
    // A pen's pressure of the earlier and this input frame sizes the dabs; its eraser end
    // paints the fill value.
    start = previousPen.pressure;
    end = currentPen.pressure;
    if (currentPen.kind == 2) colorKind = 2;
  }
  // A result of 0 means that nothing could be painted, so the release has nothing to commit for
  // it.
  if (m_window->paintStroke2D(u, v, du, dv, start, end, colorKind, -1) > 0) m_painted = true;
  m_window->updatePaintCursor(u, v);
}

void BakerPaintSurface::drag() {
  if (!m_window) return;
  if (button == LEFT) {
    press();
  } else {
    float u, v, du, dv;
    pointerUV(u, v, du, dv);
    m_window->panBy(du, dv);
  }
}

void BakerPaintSurface::release() {
  if (!m_window || button != LEFT || !m_painted) return;
  m_painted = false;
  m_window->commitStroke();
}

void BakerPaintSurface::move() {
  if (!m_window || !m_window->paintCursor) return;
  float u, v, du, dv;
  pointerUV(u, v, du, dv);
  float* cursor = m_window->paintCursor;
  cursor[0] = u;
  cursor[1] = v;
  cursor[2] = isHovered(true) ? m_window->brushSize : 0.0f;
  cursor[3] = m_window->brushSharpness;
}

void BakerPaintSurface::zoomByWheel() {
  if (!m_window) return;
  float u, v, du, dv;
  pointerUV(u, v, du, dv);
  m_window->zoomAt(wheel, u, v);
}

void BakerPaintSurface::hover(bool p_entered) {
  // m_cursorPushed takes the result of the push, so a push that reports false is not popped later.
  if (p_entered && !m_cursorPushed) m_cursorPushed = pushCursor(kCrossCursor);
  if (!p_entered && m_cursorPushed) {
    popCursor();
    m_cursorPushed = false;
  }
}

void BakerPaintSurface::drawSelf() {
  if (!m_window || quad.width() <= 0.0f || quad.height() <= 0.0f) return;
  const BakerPaintEntry* entry = m_window->currentEntry();
  if (entry && entry->texture && entry->texture->texture().valid()) {
    // The view's window of the map: v up from the canvas's bottom edge.
    GUIQuad picture = quad;
    const float zoom = m_window->zoom;
    picture.setUV(m_window->panU, m_window->panV, m_window->panU + zoom, m_window->panV + zoom);
    picture.setColour(1.0f, 1.0f, 1.0f, 1.0f);
    GUIDraw::setBlendMode(0);
    GUIDraw::bindProgram(&entry->texture->texture(), m_window->singleChannel ? 2 : 0);
    GUIDraw::addQuad(picture);
    GUIDraw::flush();
    GUIDraw::setBlendMode(1);
  }
  float left = 0.0f, bottom = 0.0f;
  Control::toRoot(parent, left, bottom);
  left += quad.left();
  bottom += quad.bottom();
  const float scale = GUIDraw::getScale();
  // The overlay's viewport is in device pixels: at a scale of 2, a canvas 300 units wide gives a
  // rectangle 600 pixels wide.
  m_window->drawUVOverlay(cpr::Rect{int32_t(left * scale), int32_t(bottom * scale), int32_t(quad.width() * scale),
                                    int32_t(quad.height() * scale)});
}

}  // namespace orvo
