// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/vptoolareaselectpoly.h"

#include <algorithm>

#include "gui/guiclock.h"
#include "renderer/quickdraw.h"
#include "viewport/selectionmask.h"
#include "viewport/toolicon.h"
#include "viewport/toolinput.h"
#include "viewport/viewport.h"
#include "viewport/viewportlink.h"

namespace orvo {

VPToolAreaSelectPoly::VPToolAreaSelectPoly() {
  icon = loadToolIcon("toolbarselectpoly.tga");
  polygon.finished = [this]() { selectInArea(polygonViewport); };
}

bool VPToolAreaSelectPoly::mouseDown(const ToolInput& p_input) {
  if (p_input.button != 0) return false;
  noteModifiers(p_input.modifiers);
  if (p_input.viewport != polygonViewport) {
    polygonViewport = p_input.viewport;
    polygon.clear();
  }
  m_buttonHeld = true;
  return polygon.press(p_input.cursorX, p_input.cursorY, guiCurrentTime());
}

void VPToolAreaSelectPoly::mouseUp(const ToolInput& p_input) {
  noteModifiers(p_input.modifiers);
  m_buttonHeld = false;
  polygon.release();
}

void VPToolAreaSelectPoly::mouseDrag(const ToolInput& p_input) { polygon.drag(p_input.cursorX, p_input.cursorY); }

void VPToolAreaSelectPoly::mouseMove(const ToolInput& p_input) {
  if (p_input.viewport == polygonViewport) polygon.setCurrent(p_input.cursorX, p_input.cursorY);
}

bool VPToolAreaSelectPoly::keyDown(const Input& p_input) { return polygon.key(p_input, m_buttonHeld); }

void VPToolAreaSelectPoly::setActive(bool p_on) {
  VPToolAreaSelect::setActive(p_on);
  if (!p_on) {
    polygon.clear();
    m_buttonHeld = false;
  }
}

void VPToolAreaSelectPoly::viewportDestroyed(Viewport* p_viewport) {
  if (p_viewport != polygonViewport) return;
  polygonViewport = nullptr;
  polygon.clear();
}

void VPToolAreaSelectPoly::drawSceneOverlay(const SceneRenderOptions&) {
  if (!polygonViewport || polygonViewport != getActiveViewport() || polygon.empty()) return;
  QuickDraw draw(QuickDraw::Screen);
  polygon.draw(draw);
}

void VPToolAreaSelectPoly::selectInArea(Viewport* p_viewport) {
  std::vector<float> outline = polygon.outline();
  polygon.clear();
  if (!p_viewport) return;
  const uint32_t width = uint32_t(std::max(0.0f, p_viewport->getQuad().width()));
  const uint32_t height = uint32_t(std::max(0.0f, p_viewport->getQuad().height()));
  SelectionMask mask(width, height);
  mask.fillPolygon(outline);
  selectWithMask(mask, p_viewport);
}

}  // namespace orvo
