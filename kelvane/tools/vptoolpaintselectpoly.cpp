// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/vptoolpaintselectpoly.h"

#include <algorithm>

#include "cpr/render.h"
#include "gui/framegui.h"
#include "gui/guiclock.h"
#include "gui/input.h"
#include "renderer/quickdraw.h"
#include "viewport/canvastoolinput.h"
#include "viewport/toolicon.h"
#include "viewport/toolinput.h"
#include "viewport/viewport.h"
#include "viewport/viewportcanvas.h"
#include "viewport/viewportlink.h"

namespace orvo {

// Mouse and key events feed the polygon helper, which collects the outline and calls onComplete
// when it closes. That callback reads gestureViewport at the time it runs, so press sets the
// viewport before it hands the point on. onPolygonClosed then rasterises the outline into a mask
// the size of the viewport, renderSelection carries the mask over to texture space, and apply
// commits it. The points belong to one viewport and are dropped when the tool is switched off or a
// press lands in another viewport.
VPToolPaintSelectPoly::VPToolPaintSelectPoly() {
  sceneShader = getShaderResource("data/shader/paint/selection/marqueeselect.vert",
                                  "data/shader/paint/selection/threedselect.frag");
  canvasShader = getShaderResource("data/shader/paint/selection/marqueeselect2d.vert",
                                   "data/shader/paint/selection/twodselect.frag");
  postProcessShader = getShaderResource("data/shader/paint/quad.vert", "data/shader/paint/selection/marqueepostprocess.frag");
  icon = loadToolIcon("toolbarselectpoly.tga");
  polygon.onComplete = [this]() { onPolygonClosed(gestureViewport); };
}

VPToolPaintSelectPoly::~VPToolPaintSelectPoly() {
  polygon.points.clear();
  // The callback captures this, so it is emptied before the members go and cannot reach a
  // half-destroyed tool.
  polygon.onComplete = Function<void()>();
  outlineTexture.reset();
}

bool VPToolPaintSelectPoly::press(Viewport* p_viewport, int32_t p_button, float p_x, float p_y, uint32_t p_modifiers,
                                  double p_time) {
  if (p_button != 0) return false;
  shiftHeld = (p_modifiers & 1) ? 1 : shiftHeld;
  ctrlHeld = (p_modifiers & 2) ? 1 : ctrlHeld;
  // Points are positions inside one viewport and mean nothing in another, so a press elsewhere
  // starts a fresh outline instead of joining the two.
  if (p_viewport != gestureViewport) {
    gestureViewport = p_viewport;
    polygon.points.clear();
    polygon.buttonDown = 0;
  }
  polygon.press(p_x, p_y, p_time);
  return true;
}

bool VPToolPaintSelectPoly::mouseDown(const ToolInput& p_input) {
  const float* m = p_input.camera.cameraMatrix;
  cameraZ[0] = m[8];
  cameraZ[1] = m[9];
  cameraZ[2] = m[10];
  cameraZ[3] = 0.0f;
  return press(p_input.viewport, p_input.button, p_input.cursorX, p_input.cursorY, p_input.modifiers, p_input.time);
}

void VPToolPaintSelectPoly::mouseUp(const ToolInput& p_input) {
  // Read before polygon.release(), because a freehand outline closes on the release and the flags
  // must be up to date by then. As in press, a bit can only switch its flag on.
  shiftHeld = (p_input.modifiers & 1) ? 1 : shiftHeld;
  ctrlHeld = (p_input.modifiers & 2) ? 1 : ctrlHeld;
  polygon.release();
}

void VPToolPaintSelectPoly::mouseDrag(const ToolInput& p_input) { polygon.drag(p_input.cursorX, p_input.cursorY); }

void VPToolPaintSelectPoly::mouseMove(const ToolInput& p_input) {
  VPToolPaintSelect3D::mouseMove(p_input);
  // Moves over other viewports are ignored, since their coordinates would pull the open end of the
  // outline to an unrelated place.
  if (p_input.viewport == gestureViewport) polygon.setCursor(p_input.cursorX, p_input.cursorY);
}

bool VPToolPaintSelectPoly::canvasMouseDown(const CanvasToolInput& p_input) {
  return press(p_input.viewport, p_input.button, p_input.x, p_input.y, p_input.modifiers, currentPressTime());
}

void VPToolPaintSelectPoly::canvasMouseUp(const CanvasToolInput& p_input) {
  shiftHeld = (p_input.modifiers & 1) ? 1 : shiftHeld;
  ctrlHeld = (p_input.modifiers & 2) ? 1 : ctrlHeld;
  polygon.release();
}

void VPToolPaintSelectPoly::canvasMouseDrag(const CanvasToolInput& p_input) { polygon.drag(p_input.x, p_input.y); }

void VPToolPaintSelectPoly::canvasMouseMove(const CanvasToolInput& p_input) {
  VPToolPaintSelect3D::canvasMouseMove(p_input);
  if (p_input.viewport == gestureViewport) polygon.setCursor(p_input.x, p_input.y);
}

bool VPToolPaintSelectPoly::keyDown(const Input& p_input) {
  // Tested before handleKey, which may empty the points; afterwards it could no longer be told
  // whether Escape had an outline to act on.
  const bool escape = p_input.key(Input::KEY_ESCAPE).pressed && !polygon.points.empty();
  const bool used = polygon.handleKey(p_input);
  if (used && escape) m_escapeUsed = 1;
  return used;
}

void VPToolPaintSelectPoly::handleShortcuts(const Input& p_input) {
  const bool escape = p_input.key(Input::KEY_ESCAPE).pressed;
  // Either condition is enough: the flag covers an outline that keyDown has already dealt with,
  // the points one that is still open.
  if (escape && (m_escapeUsed || !polygon.points.empty())) {
    // The key belongs to the outline: no deselect, only the held modifiers.
    m_escapeUsed = 0;
    VPTool::handleShortcuts(p_input);
    return;
  }
  m_escapeUsed = 0;
  VPToolPaintSelect3D::handleShortcuts(p_input);
}

void VPToolPaintSelectPoly::setActive(bool p_on) {
  VPToolPaintSelect3D::setActive(p_on);
  if (!p_on) {
    outlineTexture.reset();
    polygon.points.clear();
    polygon.buttonDown = 0;
  }
}

void VPToolPaintSelectPoly::viewportDestroyed(Viewport* p_viewport) {
  // The comparison comes before the base class call, so it sees gestureViewport as the gesture
  // left it.
  if (p_viewport == gestureViewport) polygon.reset();
  VPToolPaintSelect3D::viewportDestroyed(p_viewport);
}

void VPToolPaintSelectPoly::onPolygonClosed(Viewport* p_viewport) {
  if (!p_viewport) {
    polygon.reset();
    return;
  }
  LassoView view;
  view.width = std::max(1.0f, p_viewport->getQuad().width());
  view.height = std::max(1.0f, p_viewport->getQuad().height());
  // The feather is worked into the mask here, at viewport resolution. If no mask comes back,
  // nothing is rendered or applied and the selection stays as it was, but the outline is still
  // cleared below.
  workingSelection = polygon.renderMask(view, float(clampFeather(settings().feather)), selectionMaskDesc(false));
  if (workingSelection) {
    renderSelection(p_viewport);
    const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // A scene outline uses the cameraZ stored by the latest mouseDown; the canvas has no view
    // direction and passes zeros.
    apply(isCanvas(p_viewport) ? none : cameraZ);
  }
  polygon.points.clear();
  polygon.buttonDown = 0;
}

void VPToolPaintSelectPoly::renderSelection(Viewport* p_viewport) {
  if (!p_viewport || !workingSelection) return;
  // Holds its own reference to the mask, so the mask stays alive for the shader even if
  // workingSelection is pointed at another texture while renderTextureSpace runs.
  const SmartReference<TextureResource> raster = workingSelection;
  const float width = std::max(1.0f, p_viewport->getQuad().width());
  const float height = std::max(1.0f, p_viewport->getQuad().height());
  renderTextureSpace(p_viewport, [&](bool p_canvas) {
    int32_t size[2] = {int32_t(width), int32_t(height)};
    cpr::Render::setInt2Array("uVPSize", size, 1);
    if (p_canvas) {
      // These defaults describe the whole texture, giving the rectangle (0, 0, 1, 1) if the
      // viewport turns out not to be a ViewportCanvas.
      float origin[4] = {0, 0, 0, 1}, corner[4] = {1, 1, 0, 1};
      if (auto* canvas = dynamic_cast<ViewportCanvas*>(p_viewport)) {
        canvas->surface().controlToCanvas(0.0f, 0.0f, origin);
        canvas->surface().controlToCanvas(width, height, corner);
      }
      // Stored as origin and extent, not as two corners: a view from (0.25, 0.5) to (0.75, 1.0)
      // becomes (0.25, 0.5, 0.5, 0.5). This tells the shader which part of the canvas the mask
      // covers under the current pan and zoom.
      const float rect[4] = {origin[0], origin[1], corner[0] - origin[0], corner[1] - origin[1]};
      cpr::Render::setVec4Array("uUVRect", rect, 1);
    }
    cpr::Render::setTexture("tInput", &raster->texture());
  });
}

void VPToolPaintSelectPoly::drawOutline(Viewport* p_viewport) {
  if (!p_viewport || p_viewport != gestureViewport || polygon.points.empty()) return;
  LassoView view;
  view.width = p_viewport->getQuad().width();
  view.height = p_viewport->getQuad().height();
  view.guiScale = QuickDraw(QuickDraw::Screen).getPixelScale();
  // Unlike the marquee, an open outline is still drawn when its viewport is not the active one;
  // the overlay is only told so through this flag.
  view.active = p_viewport == getActiveViewport();
  polygon.drawOverlay(view, outlineTexture);
}

}  // namespace orvo
