// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The texture canvas's drops: materials, library assets and layers at a canvas point.
#include <utility>

#include "gui/dragpayloadlayers.h"
#include "gui/dragpayloadlibrary.h"
#include "material/materialresource.h"
#include "paint/layerpainter.h"
#include "resource/textureresource.h"
#include "viewport/materialassignment.h"
#include "viewport/viewportcanvas.h"
#include "viewport/viewportlink.h"

namespace orvo {

namespace {

// The point in the canvas's own coordinates (origin at its bottom-left corner).
void canvasLocal(const Control& p_canvas, float& r_x, float& r_y) {
  if (Control* parent = p_canvas.parentControl()) Control::toLocal(parent, r_x, r_y);
  r_x -= p_canvas.getQuad().left();
  r_y -= p_canvas.getQuad().bottom();
}

bool takenKind(DragPayload& r_payload, SmartReference<MaterialResource>& r_material) {
  const ViewportLink& link = viewportLink();
  return (link.materialPayload && link.materialPayload(r_payload, r_material)) ||
         dynamic_cast<DragPayloadLibrary*>(&r_payload) || dynamic_cast<DragPayloadLayers*>(&r_payload);
}

}  // namespace

bool ViewportCanvas::acceptsDrop(float p_x, float p_y, SmartReference<DragPayload> p_payload) {
  if (!p_payload) return false;
  float x = p_x, y = p_y;
  canvasLocal(*this, x, y);
  if (x < 0.0f || y < 0.0f || x > quad.width() || y > quad.height()) return false;
  SmartReference<MaterialResource> material;
  return takenKind(*p_payload, material);
}

bool ViewportCanvas::drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) {
  return dragDrop(p_x, p_y, std::move(p_payload));
}

bool ViewportCanvas::dragDrop(float p_x, float p_y, SmartReference<DragPayload> p_payload) {
  // The payload reference is this operation's and goes with it, whatever the outcome.
  SmartReference<DragPayload> payload = std::move(p_payload);
  float x = p_x, y = p_y;
  canvasLocal(*this, x, y);
  MaterialAssignment::updateDragGuide(SmartReference<TextureResource>());
  if (!payload || !(x >= 0.0f) || !(y >= 0.0f) || x > quad.width() || y > quad.height()) return false;
  SmartReference<MaterialResource> material;
  if (!takenKind(*payload, material)) return false;
  CanvasToolInput input;
  makeToolInputAt(input, p_x, p_y);
  LayerPainter::CanvasInputParams params;
  params.canvasU = input.u;
  params.canvasV = input.v;
  if (material) return MaterialAssignment::canvasDropMaterial(params, material.get());
  // The canvas position is what a pick there reports as its uv, whether or not a mesh lies
  // under it (and also before any pick buffer exists).
  if (!(input.u >= 0.0f && input.u <= 1.0f && input.v >= 0.0f && input.v <= 1.0f)) return false;
  if (dynamic_cast<DragPayloadLibrary*>(payload.get())) return MaterialAssignment::canvasDropLibraryAsset(params, payload);
  return MaterialAssignment::canvasDropLayers(params, payload);
}

}  // namespace orvo
