/*
 * Links a dropped material to the panel's texture-project object; acceptsDrop looks only at the
 * payload's type, drop also at whether the object still exists.
 */
#include "layerui/psodropper.h"

#include "editor/dragpayloadmaterial.h"
#include "layers/paintersceneobject.h"

namespace orvo {

PSODropper::PSODropper(PainterSceneObject* p_object) : object(p_object) {}

PSODropper::~PSODropper() = default;

bool PSODropper::acceptsDrop(float, float, SmartReference<DragPayload> p_payload) {
  return dynamic_cast<DragPayloadMaterial*>(p_payload.get()) != nullptr;
}

bool PSODropper::drop(float, float, SmartReference<DragPayload> p_payload) {
  auto* material = dynamic_cast<DragPayloadMaterial*>(p_payload.get());
  // Null once the object is gone, which refuses the drop.
  PainterSceneObject* target = object.get();
  if (!material || !target) return false;
  target->linkMaterial(material->material.get(), 2);
  return true;
}

}  // namespace orvo
