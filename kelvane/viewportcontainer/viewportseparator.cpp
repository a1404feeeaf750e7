// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewportcontainer/viewportseparator.h"

#include "core/cursor.h"
#include "gui/guidraw.h"

namespace orvo {

namespace {
constexpr int32_t kCursorWestEast = 4;
constexpr int32_t kCursorNorthSouth = 5;
}  // namespace

ViewportSeparator::ViewportSeparator(bool p_vertical) : vertical(p_vertical) {
  image = loadControlImageClamped("viewportseparator.tga");
  snapImage = loadControlImageClamped("viewportseparatorsnap.tga");
}

ViewportSeparator::~ViewportSeparator() = default;

// The press is passed on for whichever button it was, while onMouseDrag filters for the left one,
// so an onPress need not be followed by any onDrag.
void ViewportSeparator::onMouseDown(MouseButton, float, float, const Input&) {
  if (onPress) onPress();
}

void ViewportSeparator::onMouseUp(MouseButton, float, float, const Input&) {
  if (onRelease) onRelease();
}

void ViewportSeparator::onMouseDrag(MouseButton p_button, float, float, float p_dx, float p_dy, const Input&) {
  if (p_button != LEFT || !onDrag) return;
  // Only movement across the bar is reported: a drag step of (5, -3) gives 5 for a vertical bar
  // and -3 for a horizontal one.
  onDrag(vertical ? p_dx : p_dy);
}

void ViewportSeparator::setHovered(bool p_hovered) {
  Control::setHovered(p_hovered);
  setCursor(p_hovered ? (vertical ? kCursorWestEast : kCursorNorthSouth) : CURSOR_ARROW);
}

void ViewportSeparator::drawSelf() {
  // Picked anew at each draw, so whoever sets snapHighlight need not touch the images; if the
  // picked one is null nothing is drawn, with no fallback to the other.
  TextureResource* texture = snapHighlight ? snapImage.get() : image.get();
  if (!texture) return;
  GUIDraw::drawSkin(texture, quad);
}

}  // namespace orvo
