// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/vptoolpaintselectmarquee.h"

#include <algorithm>

#include "cpr/render.h"
#include "gui/input.h"
#include "renderer/quickdraw.h"
#include "viewport/canvastoolinput.h"
#include "viewport/toolicon.h"
#include "viewport/toolinput.h"
#include "viewport/viewport.h"
#include "viewport/viewportlink.h"

namespace orvo {

namespace {

// Scene and canvas mouse events are reduced to one shared press, drag and release, which keep the
// start and current corner both as viewport positions and as texture coordinates. The dragging
// flag ties them together: drag and release do nothing unless a press has set it, and Escape
// clears it so that the later release applies nothing. A release that is not a plain click renders
// the area between the corners with renderSelection and then calls apply. While the drag lasts,
// drawOutline reads the same corners.
constexpr int32_t kEllipseSegments = 64;

}  // namespace

VPToolPaintSelectMarquee::VPToolPaintSelectMarquee() {
  sceneShader = getShaderResource("data/shader/paint/selection/marqueeselect.vert",
                                  "data/shader/paint/selection/marqueeselect.frag");
  canvasShader = getShaderResource("data/shader/paint/selection/marqueeselect2d.vert",
                                   "data/shader/paint/selection/marqueeselect2d.frag");
  postProcessShader = getShaderResource("data/shader/paint/quad.vert", "data/shader/paint/selection/marqueepostprocess.frag");
  icon = loadToolIcon("toolbarselectmarquee.tga");
}

VPToolPaintSelectMarquee::~VPToolPaintSelectMarquee() = default;

bool VPToolPaintSelectMarquee::press(Viewport* p_viewport, int32_t p_button, float p_x, float p_y, const float* p_uv,
                                     uint32_t p_modifiers) {
  if (p_button != 0) return false;
  // A modifier bit only switches its flag on here; a missing bit leaves the flag as it was, so
  // Shift held at the press still counts if it is up by the release.
  shiftHeld = (p_modifiers & 1) ? 1 : shiftHeld;
  ctrlHeld = (p_modifiers & 2) ? 1 : ctrlHeld;
  dragging = true;
  gestureViewport = p_viewport;
  startPoint[0] = currentPoint[0] = p_x;
  startPoint[1] = currentPoint[1] = p_y;
  // The two unused components are zeroed because release compares all four floats; leftovers there
  // would make a still click look like a drag.
  startPoint[2] = startPoint[3] = currentPoint[2] = currentPoint[3] = 0.0f;
  startUV[0] = currentUV[0] = p_uv[0];
  startUV[1] = currentUV[1] = p_uv[1];
  return true;
}

void VPToolPaintSelectMarquee::drag(float p_x, float p_y, const float* p_uv) {
  if (!dragging) return;
  currentPoint[0] = p_x;
  currentPoint[1] = p_y;
  currentUV[0] = p_uv[0];
  currentUV[1] = p_uv[1];
}

void VPToolPaintSelectMarquee::release(Viewport* p_viewport, uint32_t p_modifiers, const float p_reference[4]) {
  if (!dragging) return;
  dragging = false;
  shiftHeld = (p_modifiers & 1) ? 1 : shiftHeld;
  ctrlHeld = (p_modifiers & 2) ? 1 : ctrlHeld;
  // A click is an exact match of both corners, with no tolerance: one unit of movement already
  // makes a rectangle. With addMode or subtractMode set, a still click goes on to render and apply
  // instead of deselecting.
  if (std::equal(startPoint, startPoint + 4, currentPoint) && !addMode && !subtractMode) {
    deselect();
    return;
  }
  renderSelection(p_viewport);
  apply(p_reference);
}

bool VPToolPaintSelectMarquee::keyDown(const Input& p_input) {
  if (!dragging || !p_input.key(Input::KEY_ESCAPE).pressed) return false;
  dragging = false;
  // Clearing dragging hides from handleShortcuts that a drag was running, so this flag carries the
  // fact over to it.
  m_escapeUsed = 1;
  return true;
}

void VPToolPaintSelectMarquee::handleShortcuts(const Input& p_input) {
  if (p_input.key(Input::KEY_ESCAPE).pressed && (m_escapeUsed || dragging)) {
    // The key belongs to the drag: no deselect, only the held modifiers.
    dragging = false;
    // Used up at once, and also cleared on the ordinary path below, so that one cancelled drag
    // cannot swallow a later Escape meant to deselect.
    m_escapeUsed = 0;
    VPTool::handleShortcuts(p_input);
    return;
  }
  m_escapeUsed = 0;
  VPToolPaintSelect3D::handleShortcuts(p_input);
}

bool VPToolPaintSelectMarquee::mouseDown(const ToolInput& p_input) {
  // A scene press has no texture coordinates to give. The zeros are harmless, since
  // renderSelection replaces them with viewport fractions when p_canvas is false.
  const float uv[2] = {0.0f, 0.0f};
  const float* m = p_input.camera.cameraMatrix;
  cameraZ[0] = m[8];
  cameraZ[1] = m[9];
  cameraZ[2] = m[10];
  cameraZ[3] = 0.0f;
  return press(p_input.viewport, p_input.button, p_input.cursorX, p_input.cursorY, uv, p_input.modifiers);
}

void VPToolPaintSelectMarquee::mouseDrag(const ToolInput& p_input) {
  const float uv[2] = {0.0f, 0.0f};
  drag(p_input.cursorX, p_input.cursorY, uv);
}

void VPToolPaintSelectMarquee::mouseUp(const ToolInput& p_input) {
  const float* m = p_input.camera.cameraMatrix;
  // Elements 8 to 10 of the camera matrix are read again at the release, so apply gets the camera
  // as it is then, not the cameraZ stored by mouseDown. The canvas release passes zeros instead.
  const float reference[4] = {m[8], m[9], m[10], 0.0f};
  release(p_input.viewport, p_input.modifiers, reference);
}

bool VPToolPaintSelectMarquee::canvasMouseDown(const CanvasToolInput& p_input) {
  const float uv[2] = {p_input.u, p_input.v};
  return press(p_input.viewport, p_input.button, p_input.x, p_input.y, uv, p_input.modifiers);
}

void VPToolPaintSelectMarquee::canvasMouseDrag(const CanvasToolInput& p_input) {
  const float uv[2] = {p_input.u, p_input.v};
  drag(p_input.x, p_input.y, uv);
}

void VPToolPaintSelectMarquee::canvasMouseUp(const CanvasToolInput& p_input) {
  const float reference[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  release(p_input.viewport, p_input.modifiers, reference);
}

void VPToolPaintSelectMarquee::renderSelection(Viewport* p_viewport) {
  if (!p_viewport) return;
  renderTextureSpace(p_viewport, [this, p_viewport](bool p_canvas) {
    float s[2] = {startUV[0], startUV[1]}, c[2] = {currentUV[0], currentUV[1]};
    if (!p_canvas) {
      // The size is held to at least 1 so that a collapsed viewport cannot cause a division by
      // zero.
      const float w = std::max(1.0f, p_viewport->getQuad().width()), h = std::max(1.0f, p_viewport->getQuad().height());
      s[0] = startPoint[0] / w;
      s[1] = startPoint[1] / h;
      c[0] = currentPoint[0] / w;
      c[1] = currentPoint[1] / h;
    }
    // Sorting the corners lets the drag run in any direction. In an 800 by 600 viewport, a drag
    // from (600, 150) to (200, 450) gives s = (0.75, 0.25) and c = (0.25, 0.75), so the area is
    // (0.25, 0.25, 0.75, 0.75).
    const float area[4] = {std::min(s[0], c[0]), std::min(s[1], c[1]), std::max(s[0], c[0]), std::max(s[1], c[1])};
    cpr::Render::setVec4Array("uSelectionArea", area, 1);
    cpr::Render::setInt("uFeather", settings().feather);
    cpr::Render::setFloat("uCircular", circular ? 1.0f : 0.0f);
  });
}

void VPToolPaintSelectMarquee::drawOutline(Viewport* p_viewport) {
  if (!dragging || !p_viewport || p_viewport != gestureViewport || p_viewport != getActiveViewport()) return;
  const float mx = (startPoint[0] + currentPoint[0]) / 2.0f, my = (startPoint[1] + currentPoint[1]) / 2.0f;
  // Half extents are signed. From (100, 100) to (300, 200) the centre is (200, 150) and hx, hy are
  // -100, -50; the rectangle then starts at (+100, +50) from the centre and runs by (-200, -100),
  // covering the same box.
  const float hx = startPoint[0] - mx, hy = startPoint[1] - my;
  QuickDraw draw(QuickDraw::Screen);
  draw.size = 2.0f;
  // The first pass draws in black and the second in white, shifted by one unit on each axis, so
  // the outline shows on dark and light surfaces alike. The transform is pushed per pass to keep
  // the shift out of the other one.
  for (int pass = 0; pass < 2; ++pass) {
    draw.pushTransform();
    draw.translate(mx, my);
    if (pass == 1) draw.translate(-1.0f, 1.0f);
    draw.setColor(float(pass), float(pass), float(pass), 1.0f);
    if (circular)
      draw.drawCircle({0, 0, 0}, {hx, 0, 0}, {0, hy, 0}, kEllipseSegments, false);
    else
      draw.drawRect(-hx, -hy, 2.0f * hx, 2.0f * hy, false);
    draw.popTransform();
  }
}

}  // namespace orvo
