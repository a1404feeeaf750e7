#include "app/dragimage.h"

#include "gui/guidraw.h"

namespace orvo {

DragImage::DragImage(SmartReference<TextureResource> p_texture) : texture(std::move(p_texture)) {
  setQuad(GUIQuad::rect(0.0f, 0.0f, 96.0f, 96.0f));
}

DragImage::~DragImage() = default;

void DragImage::drawSelf() {
  if (!texture || !texture->texture().valid()) return;
  GUIQuad q = GUIQuad::rect(quad.left(), quad.bottom(), quad.left() + 96.0f, quad.bottom() + 96.0f);
  q.setColour(1.0f, 1.0f, 1.0f, 1.0f);
  q.setUV(0.0f, 0.0f, 1.0f, 1.0f);
  GUIDraw::bindProgram(&texture->texture(), 0);
  GUIDraw::addQuad(q);
  GUIDraw::flush();
}

}  // namespace orvo
