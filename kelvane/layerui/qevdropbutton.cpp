#include "layerui/qevdropbutton.h"

#include "gui/dragstate.h"
#include "layers/draggedlayers.h"
#include "layers/layer.h"

namespace orvo {

bool QevDropButton::acceptsDrop(float, float, SmartReference<DragPayload> p_payload) {
  return dynamic_cast<DragPayloadLayers*>(p_payload.get()) != nullptr;
}

bool QevDropButton::drop(float, float, SmartReference<DragPayload> p_payload) {
  auto* layers = dynamic_cast<DragPayloadLayers*>(p_payload.get());
  dropHighlight = false;
  if (!dropCallback || !layers) return false;
  const std::vector<SmartReference<Layer>> dropped = draggedLayers(layers);
  dropCallback(dropped);
  return true;
}

void QevDropButton::onDragOver(float, float, SmartReference<DragPayload> p_payload) {
  dropHighlight = dropCallback && dynamic_cast<DragPayloadLayers*>(p_payload.get());
}

void QevDropButton::onDragLeave(float, float, SmartReference<DragPayload>) { dropHighlight = false; }

void QevDropButton::animateSelf() {
  Button::animateSelf();
  const bool target = dropCallback && getDropTarget().get() == this && getDragPayload();
  if (target == dropHighlight) return;
  dropHighlight = target;
  pressed = target;
}

}  // namespace orvo
