#include "editor/dragpayloadmaterial.h"

#include "gui/guidraw.h"
#include "material/materialresource.h"

namespace orvo {

DragPayloadMaterial::DragPayloadMaterial() = default;

DragPayloadMaterial::~DragPayloadMaterial() {
  secondCallable.reset();
  firstCallable.reset();
}

void MaterialDrag::drawSelf() {
  const TextureResource* texture = thumbnail ? thumbnail->get() : nullptr;
  GUIDraw::bindProgram(texture ? &texture->texture() : nullptr, 0);
  // The thumbnail's first row is its top: v runs 1 at the bottom to 0 at the top.
  GUIQuad q;
  q.setRectUV(quad.left(), quad.bottom(), quad.width(), quad.height(), 0.0f, 1.0f, 1.0f, -1.0f);
  GUIDraw::addQuad(q);
  GUIDraw::flush();
}

}  // namespace orvo
