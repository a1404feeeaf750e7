// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/vptoolareaselectpoly.h"

#include <algorithm>
#include <cstring>

#include "cpr/output.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "resource/textureresource.h"

#include "gui/guiclock.h"
#include "renderer/quickdraw.h"
#include "viewport/selectionmask.h"
#include "viewport/toolicon.h"
#include "viewport/toolinput.h"
#include "viewport/viewport.h"
#include "viewport/viewportlink.h"

namespace orvo {

// Feeds pointer and key events to a PolygonLasso and selects when it reports completion. The
// callback set here calls selectInArea with the viewport the points belong to; that renders the
// filled outline, reads it back into a CPU mask and passes it to the base class. polygonViewport
// and the points go together: a press in a different viewport empties the outline.
VPToolAreaSelectPoly::VPToolAreaSelectPoly() {
  icon = loadToolIcon("toolbarselectpoly.tga");
  polygon.onComplete = [this]() { selectInArea(polygonViewport); };
}

bool VPToolAreaSelectPoly::mouseDown(const ToolInput& p_input) {
  if (p_input.button != 0) return false;
  // Modifiers are noted and the viewport is switched before press, so that a completion raised
  // from within it would select with current values.
  noteModifiers(p_input.modifiers);
  if (p_input.viewport != polygonViewport) {
    polygonViewport = p_input.viewport;
    polygon.reset();
  }
  polygon.press(p_input.cursorX, p_input.cursorY, p_input.time);
  return true;
}

void VPToolAreaSelectPoly::mouseUp(const ToolInput& p_input) {
  noteModifiers(p_input.modifiers);
  polygon.release();
}

void VPToolAreaSelectPoly::mouseDrag(const ToolInput& p_input) { polygon.drag(p_input.cursorX, p_input.cursorY); }

void VPToolAreaSelectPoly::mouseMove(const ToolInput& p_input) {
  // Coordinates are relative to a viewport, so those from another one would put the cursor point
  // in the wrong place.
  if (p_input.viewport == polygonViewport) polygon.setCursor(p_input.cursorX, p_input.cursorY);
}

bool VPToolAreaSelectPoly::keyDown(const Input& p_input) { return polygon.handleKey(p_input); }

void VPToolAreaSelectPoly::setActive(bool p_on) {
  VPToolAreaSelect::setActive(p_on);
  if (!p_on) {
    polygon.reset();
    overlayMask.reset();
  }
}

void VPToolAreaSelectPoly::viewportDestroyed(Viewport* p_viewport) {
  if (p_viewport != polygonViewport) return;
  // Cleared because drawSceneOverlay dereferences this pointer whenever points are pending.
  polygonViewport = nullptr;
  polygon.reset();
}

void VPToolAreaSelectPoly::drawSceneOverlay(const SceneRenderOptions&) {
  if (!polygonViewport || polygon.points.empty()) return;
  LassoView view;
  view.width = polygonViewport->getQuad().width();
  view.height = polygonViewport->getQuad().height();
  view.guiScale = QuickDraw(QuickDraw::Screen).getPixelScale();
  view.active = polygonViewport == getActiveViewport();
  polygon.drawOverlay(view, overlayMask);
}

void VPToolAreaSelectPoly::selectInArea(Viewport* p_viewport) {
  if (!p_viewport) {
    polygon.reset();
    return;
  }
  const uint32_t width = uint32_t(std::max(0.0f, p_viewport->getQuad().width()));
  const uint32_t height = uint32_t(std::max(0.0f, p_viewport->getQuad().height()));
  SelectionMask mask(width, height);
  LassoView view;
  view.width = float(width);
  view.height = float(height);
  cpr::TextureDesc desc;
  desc.format = cpr::R8;
  SmartReference<TextureResource> filled = width && height ? polygon.renderMask(view, 0.0f, desc) : SmartReference<TextureResource>();
  // Emptied only after renderMask has used the points, and before the selection, so a finished
  // outline does not linger whatever happens below.
  polygon.reset();
  // The filled outline's rows run from the view's top, as the mask keeps them.
  cpr::Output output;
  // The copy covers width times height texels, so a texture of another size must not get through.
  if (filled && filled->texture().getDesc().width == width && filled->texture().getDesc().height == height &&
      output.createFromTexture(&filled->texture(), nullptr)) {
    cpr::RenderStateScope scope(true);
    cpr::Render::setOutput(&output);
    cpr::Render::copyOutputToMemory(mask.texels.data(), {0, 0, int32_t(width), int32_t(height)}, 0);
    cpr::Render::setOutput(nullptr);
  }
  // Partly covered edge texels become all or nothing: 128 turns into 255 and 127 into 0.
  for (uint8_t& texel : mask.texels) texel = texel >= 128 ? 255 : 0;
  selectWithMask(mask, p_viewport);
}

}  // namespace orvo
