/*
 * Forwards mouse input on the handle to its callbacks and draws the skin stretched over its quad.
 * A left press arms it, and the first drag beyond the margin then fires draggedOut once; releasing
 * or leaving disarms it.
 */
#include "gui/grabhandle.h"

#include "gui/guidraw.h"

namespace orvo {

GrabHandle::GrabHandle() : skin(loadControlImageSRGB("grabhandle.tga")) {}

GrabHandle::~GrabHandle() { skin = nullptr; }

void GrabHandle::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_width = quad.width();
  r_height = 12.0f;
  r_stretchX = stretchX;
  r_stretchY = stretchY;
}

void GrabHandle::drawSelf() {
  if (!skin) return;
  GUIDraw::bindProgram(&skin->texture(), 0);
  GUIDraw::drawNineSlice(quad, static_cast<int>(skin->desc().width), static_cast<int>(skin->desc().height), true);
  GUIDraw::flush();
}

void GrabHandle::onMouseDown(MouseButton p_button, float p_x, float p_y, const Input&) {
  if (p_button == LEFT) armed = true;
  pressed(p_button, p_x, p_y);
}

void GrabHandle::onMouseUp(MouseButton, float, float, const Input&) {
  armed = false;
  released();
}

void GrabHandle::onMouseDrag(MouseButton, float p_x, float p_y, float, float, const Input&) {
  // The callback gets the coordinates as they arrived; only the copies below are converted to
  // local space for the bounds test.
  dragged(p_x, p_y);
  float x = p_x, y = p_y;
  Control::toLocal(this, x, y);
  if (armed && (x < -5.0f || x > quad.width() + 5.0f || y < -5.0f || y > quad.height() + 5.0f)) {
    draggedOut();
    armed = false;
  }
}

}  // namespace orvo
