// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/samplesurface.h"

#include <algorithm>
#include <cmath>

#include "gui/guidraw.h"
#include "tools/vptoolpaintwand.h"

namespace orvo {

// Turns a press into a texture coordinate, stores it in the wand's sample and reruns the wand's
// selection; drawSelf then shows whatever mask the wand's shared preview texture holds. The layout
// pass sizes the box to the texture's aspect, which lets pointToUV divide by the box's own width
// and height.
SampleSurface::SampleSurface(VPToolPaintWand* p_wand, SmartReference<TextureResource> p_texture)
    : texture(std::move(p_texture)), wand(p_wand) {
  onDown = [this]() {
    if (!this->wand) return;
    float u = 0, v = 0;
    pointToUV(x, y, u, v);
    this->wand->sample[0] = u;
    this->wand->sample[1] = v;
    this->wand->updateSelection();
  };
  // A copy of the same handler, so the selection runs again on each drag event.
  onDrag = onDown;
}

SampleSurface::~SampleSurface() = default;

void SampleSurface::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  float boundsWidth = 240.0f, boundsHeight = 240.0f;
  if (const Control* panel = parentControl()) {
    // The floor of 1 keeps a panel smaller than the margins from giving a negative bound.
    boundsWidth = std::max(1.0f, panel->getQuad().width() - 16.0f);
    boundsHeight = std::max(1.0f, panel->getQuad().height() - 76.0f);
  }
  const float w = texture ? float(std::max<uint32_t>(1, texture->desc().width)) : 256.0f;
  const float h = texture ? float(std::max<uint32_t>(1, texture->desc().height)) : 256.0f;
  GUIQuad fitted = GUIQuad::rect(0.0f, 0.0f, w, h);
  fitted.fitAspect(GUIQuad::rect(0.0f, 0.0f, boundsWidth, boundsHeight));
  r_width = fitted.width();
  r_height = fitted.height();
  r_stretchX = r_stretchY = false;
}

// With the left edge at 100 and a width of 200, x = 150 gives u = 0.25. Nothing is clamped, so a
// point outside the box gives a value outside 0 to 1.
void SampleSurface::pointToUV(float p_x, float p_y, float& r_u, float& r_v) const {
  float left = quad.left(), bottom = quad.bottom();
  toRoot(parentControl(), left, bottom);
  const float w = std::max(1.0f, quad.width()), h = std::max(1.0f, quad.height());
  r_u = (p_x - left) / w;
  r_v = (p_y - bottom) / h;
}

void SampleSurface::drawSelf() {
  // Before the wand has a source the box draws nothing.
  if (!texture || !texture->texture().valid()) return;
  GUIQuad shown = quad;
  shown.setUV(0.0f, 0.0f, 1.0f, 1.0f);
  GUIDraw::bindProgram(&texture->texture(), 0);
  GUIDraw::addQuad(shown);
  // Flushed before the next program is bound, so the mask lands on top of the texture.
  GUIDraw::flush();
  const SmartReference<TextureResource>& preview = VPToolPaintWand::previewTexture();
  if (preview && preview->texture().valid()) {
    GUIQuad over = shown;
    for (auto& vertex : over.v) vertex[4] = vertex[5] = vertex[6] = 1.0f, vertex[7] = 0.5f;
    GUIDraw::bindProgram(&preview->texture(), 2);
    GUIDraw::addQuad(over);
    GUIDraw::flush();
  }
}

}  // namespace orvo
