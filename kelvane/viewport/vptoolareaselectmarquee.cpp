// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/vptoolareaselectmarquee.h"

#include <algorithm>
#include <cmath>

#include "renderer/quickdraw.h"
#include "viewport/toolicon.h"
#include "viewport/selectionmask.h"
#include "viewport/toolinput.h"
#include "viewport/viewport.h"
#include "viewport/viewportlink.h"

namespace orvo {

namespace {

// Lets the user span a rectangle or its inscribed ellipse. mouseDown records both corners,
// mouseDrag moves the second one, and mouseUp decides between a plain click and an area. The
// overlay and selectInArea derive the same centre and half extents from the corners, so the drawn
// outline and the mask agree.
constexpr int32_t kEllipseSegments = 64;

}  // namespace

VPToolAreaSelectMarquee::VPToolAreaSelectMarquee() {
  icon = loadToolIcon("toolbarselectmarquee.tga");
}

bool VPToolAreaSelectMarquee::mouseDown(const ToolInput& p_input) {
  if (p_input.button != 0) return false;
  noteModifiers(p_input.modifiers);
  dragging = 1;
  dragStart[0] = p_input.cursorX;
  dragStart[1] = p_input.cursorY;
  dragStart[2] = dragStart[3] = 0.0f;
  // Both ends start out equal, so a release with no drag event in between compares equal in
  // mouseUp and counts as a click.
  std::copy(dragStart, dragStart + 4, dragEnd);
  m_dragViewport = p_input.viewport;
  return true;
}

void VPToolAreaSelectMarquee::mouseDrag(const ToolInput& p_input) {
  dragEnd[0] = p_input.cursorX;
  dragEnd[1] = p_input.cursorY;
}

void VPToolAreaSelectMarquee::mouseUp(const ToolInput& p_input) {
  if (!dragging) return;
  noteModifiers(p_input.modifiers);
  if (std::equal(dragStart, dragStart + 4, dragEnd))
    selectWithMask(std::unique_ptr<cpr::Texture>(), p_input.viewport);
  else
    selectInArea(p_input.viewport);
  dragging = 0;
  m_dragViewport = nullptr;
}

void VPToolAreaSelectMarquee::drawSceneOverlay(const SceneRenderOptions&) {
  if (!dragging || !m_dragViewport || m_dragViewport != getActiveViewport()) return;
  const float cx = (dragStart[0] + dragEnd[0]) / 2.0f, cy = (dragStart[1] + dragEnd[1]) / 2.0f;
  // The half extents keep the direction of the drag: from (100, 50) to (300, 150) the centre is
  // (200, 100) and hx, hy are -100, -50, so drawRect starts at the end corner and runs back with a
  // negative size.
  const float hx = dragStart[0] - cx, hy = dragStart[1] - cy;
  QuickDraw draw(QuickDraw::Screen);
  for (int pass = 0; pass < 2; ++pass) {
    draw.pushTransform();
    draw.translate(cx, cy);
    if (pass == 1) draw.translate(-1.0f, 1.0f);
    draw.setColor(float(pass), float(pass), float(pass), 1.0f);
    if (ellipse)
      draw.drawCircle({0, 0, 0}, {hx, 0, 0}, {0, hy, 0}, kEllipseSegments, false);
    else
      draw.drawRect(-hx, -hy, 2.0f * hx, 2.0f * hy, false);
    draw.popTransform();
  }
}

void VPToolAreaSelectMarquee::selectInArea(Viewport* p_viewport) {
  if (!p_viewport) return;
  // Clamped at 0 before the cast, as a negative float has no defined unsigned value.
  const uint32_t width = uint32_t(std::max(0.0f, p_viewport->getQuad().width()));
  const uint32_t height = uint32_t(std::max(0.0f, p_viewport->getQuad().height()));
  SelectionMask mask(width, height);
  const float cx = (dragStart[0] + dragEnd[0]) / 2.0f, cy = (dragStart[1] + dragEnd[1]) / 2.0f;
  const float hx = dragStart[0] - cx, hy = dragStart[1] - cy;
  if (ellipse)
    mask.fillEllipse(cx, cy, hx, hy);
  else
    mask.fillRectangle(cx, cy, hx, hy);
  selectWithMask(mask, p_viewport);
}

}  // namespace orvo
