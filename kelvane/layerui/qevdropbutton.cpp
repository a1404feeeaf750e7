#include "layerui/qevdropbutton.h"

#include "gui/dragstate.h"
#include "layers/draggedlayers.h"
#include "layers/layer.h"

namespace orvo {

namespace {

// The action runs on the selection, which is what a layer drag carries; a drag whose layers left
// the project meanwhile (an undo, another project made current) would hand it some other layers.
bool carriesProjectLayers(const DragPayload* p_payload) {
  return dynamic_cast<const DragPayloadLayers*>(p_payload) && !draggedLayersIn(p_payload, currentProject()).empty();
}

}  // namespace

bool QevDropButton::acceptsDrop(float, float, SmartReference<DragPayload> p_payload) {
  return carriesProjectLayers(p_payload.get());
}

bool QevDropButton::drop(float, float, SmartReference<DragPayload> p_payload) {
  dropHighlight = false;
  if (!dropCallback || !carriesProjectLayers(p_payload.get())) return false;
  const std::vector<SmartReference<Layer>> dropped = draggedLayersIn(p_payload.get(), currentProject());
  dropCallback(dropped);
  return true;
}

void QevDropButton::onDragOver(float, float, SmartReference<DragPayload> p_payload) {
  dropHighlight = dropCallback && carriesProjectLayers(p_payload.get());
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
