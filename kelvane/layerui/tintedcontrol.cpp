/*
 * Draws a control as one quad in its own colour.
 */
#include "layerui/tintedcontrol.h"

#include "gui/guidraw.h"

namespace orvo {

TintedControl::TintedControl() = default;

TintedControl::~TintedControl() = default;

void TintedControl::drawSelf() {
  if (!GUIDraw::isQuadVisible(quad)) return;
  // Coloured on a copy, so the control's own quad stays unchanged.
  GUIQuad filled = quad;
  filled.setColour(color[0], color[1], color[2], color[3]);
  GUIDraw::bindProgram(nullptr, 0);
  GUIDraw::addQuad(filled);
  GUIDraw::flush();
}

}  // namespace orvo
