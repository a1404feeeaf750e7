/*
 * Draws the bars between docked neighbours and turns left drags on them into distances along one
 * axis, which onDrag hands to the owner; the drag itself moves nothing here. setQuad keeps the
 * optional handle centred, and the handle's hovering is passed on through onHandleHover. The hover
 * cursor is a single value shared by all separators.
 */
#include "gui/dockseparator.h"

#include <cmath>

#include "gui/guidraw.h"

namespace orvo {

namespace {

int g_cursor = 0;

}  // namespace

void dockSeparatorImageSize(float& r_width, float& r_height) {
  SmartReference<TextureResource> image = loadControlImageSRGB("dockseparator.tga");
  r_width = image ? static_cast<float>(image->desc().width) : 3.0f;
  r_height = image ? static_cast<float>(image->desc().height) : 3.0f;
}

SeparatorHandle::SeparatorHandle() : image(loadControlImageSRGB("dockseparatorhandle.tga")) {}

SeparatorHandle::~SeparatorHandle() { image = nullptr; }

void SeparatorHandle::drawSelf() { GUIDraw::drawSkin(image.get(), quad); }

int SeparatorHandle::getImageHeight() const { return image ? static_cast<int>(image->desc().height) : 0; }

DockSeparator::DockSeparator(int32_t p_orientation, bool p_withHandle)
    : orientation(p_orientation), image(loadControlImageSRGB("dockseparator.tga")) {
  if (image) quad.setRect(0, 0, static_cast<float>(image->desc().width), static_cast<float>(image->desc().height));
  if (p_withHandle) {
    SmartReference<SeparatorHandle> made(new SeparatorHandle);
    // A plain pointer: the child list holds the reference once made goes out of scope.
    handle = made.get();
    handle->onHover.set([this](bool p_entered) { onHandleHover(this, p_entered); });
    addChild(SmartReference<Control>(handle));
  }
}

DockSeparator::~DockSeparator() {
  image = nullptr;
  onHandleHover.reset();
  onDrag.reset();
  // The handle's callback captures this separator, so it is cleared in case the handle outlives
  // it.
  if (handle) handle->onHover.reset();
}

void DockSeparator::setQuad(const GUIQuad& p_quad) {
  quad = p_quad;
  if (!handle) return;
  const float w = quad.width(), h = quad.height();
  const float hh = static_cast<float>(handle->getImageHeight());
  // With h 101 and an image 20 high, y0 is 51 - 10 = 41. Without an image the handle gets no
  // height.
  const float y0 = std::ceil(h * 0.5f) - std::ceil(hh * 0.5f);
  GUIQuad q;
  q.setRect(0.0f, y0, w, y0 + hh);
  handle->setQuad(q);
}

void DockSeparator::drawSelf() { GUIDraw::drawSkin(image.get(), quad); }

void DockSeparator::onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input&) {
  if (p_button != LEFT) return;
  float delta = 0.0f;
  if (orientation == VERTICAL) {
    bool onHandle = false;
    if (handle) {
      float x = p_x, y = p_y;
      // The handle's quad is in the separator's space, so the pointer position is brought there
      // before the test.
      Control::toLocal(this, x, y);
      onHandle = handle->getQuad().contains(x, y);
    }
    if (!onHandle) delta = p_dx;
  } else if (orientation == HORIZONTAL) {
    delta = p_dy;
  }
  // The owner may drop this separator while it handles the drag.
  SmartReference<Control> keep(this);
  onDrag(this, delta);
}

void DockSeparator::setHovered(bool p_hovered) {
  hovered = p_hovered;
  // The cursor stack comes with the platform layer; the kind is recorded for it.
  g_cursor = !p_hovered ? 0 : orientation == VERTICAL ? 4 : orientation == HORIZONTAL ? 5 : 0;
}

int DockSeparator::currentCursor() { return g_cursor; }

}  // namespace orvo
