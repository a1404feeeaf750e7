// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/canvastooloverlaydrawer.h"

#include "gui/dragpayloadlayers.h"
#include "gui/dragstate.h"
#include "gui/guidraw.h"
#include "resource/textureresource.h"
#include "scene/scene.h"
#include "scene/vpguide.h"
#include "scene/vptool.h"
#include "viewport/canvasoverlaycontext.h"
#include "viewport/materialassignment.h"
#include "viewport/viewportcanvas.h"
#include "viewport/viewportlink.h"

namespace orvo {

// The drawer covers the same rectangle as its canvas, so it takes no part in hit testing and
// lookups by position go on to the controls beneath it.
CanvasToolOverlayDrawer::CanvasToolOverlayDrawer(ViewportCanvas* p_canvas) : canvas(p_canvas) {
  setHitTestable(false);
}

CanvasToolOverlayDrawer::~CanvasToolOverlayDrawer() = default;

void CanvasToolOverlayDrawer::drawSelf() {
  if (!canvas) return;
  const cpr::Rect saved = cpr::Render::getViewport();
  const float s = GUIDraw::getScale();
  // The quad is given in the parent's coordinates, so both corners go through the parent to reach
  // root space. A canvas without a parent is taken to be in root space already.
  float x0 = canvas->getQuad().left(), y0 = canvas->getQuad().bottom();
  float x1 = canvas->getQuad().right(), y1 = canvas->getQuad().top();
  if (Control* parent = canvas->parentControl()) {
    Control::toRoot(parent, x0, y0);
    Control::toRoot(parent, x1, y1);
  }
  // Sizes are truncated after subtracting the scaled edges. At scale 1, edges 10.6 and 20.4 give x
  // 10 and width 9.
  overlayViewport = {int32_t(x0 * s), int32_t(y0 * s), int32_t(x1 * s - x0 * s), int32_t(y1 * s - y0 * s)};
  cpr::Render::setViewport(overlayViewport);
  CanvasOverlayContext context;
  context.viewport = canvas;
  context.view = canvas->surface().getViewState();
  context.scene = viewportScene();
  context.scale = 1.0f;
  if (context.scene)
    if (SmartReference<VPTool> tool = context.scene->toolSlot.currentTool()) tool->drawCanvasOverlay(context);
  if (SmartReference<DragPayload> payload = getDragPayload()) {
    // The GUI keeps the point in its frame's units from the top-left corner; root space has y
    // up from the bottom edge.
    float px = 0.0f, py = 0.0f;
    getLastDragPoint(px, py);
    const Control* top = canvas;
    while (const Control* up = top->parentControl()) top = up;
    py = top->getQuad().height() - py;
    if (Control* parent = canvas->parentControl()) Control::toLocal(parent, px, py);
    px -= canvas->getQuad().left();
    py -= canvas->getQuad().bottom();
    const bool inside = px >= 0.0f && px <= canvas->getQuad().width() && py >= 0.0f && py <= canvas->getQuad().height();
    // Only a layers payload depends on the position: outside the canvas it passes an empty texture
    // to the guide. Other payloads refresh the guide wherever the point lies.
    if (!dynamic_cast<DragPayloadLayers*>(payload.get()) || inside)
      MaterialAssignment::refreshDragGuide(payload, canvas);
    else
      MaterialAssignment::updateDragGuide(SmartReference<TextureResource>());
  }
  if (context.scene)
    for (const SmartReference<VPGuide>& guide : context.scene->viewportGuides)
      if (guide) guide->drawToolOverlay(context);
  // The viewport is shared render state, so the one found on entry is put back for whatever draws
  // next.
  cpr::Render::setViewport(saved);
}

}  // namespace orvo
