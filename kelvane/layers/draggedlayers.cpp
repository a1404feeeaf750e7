/*
 * Filters a drag payload down to its layers with dynamic casts, narrows that list to one project,
 * and wraps layers into a new payload.
 */
#include "layers/draggedlayers.h"

namespace orvo {

std::vector<SmartReference<Layer>> draggedLayers(const DragPayload* p_payload) {
  std::vector<SmartReference<Layer>> layers;
  // Casting a null payload gives null as well, so no payload and a payload of another kind both
  // end in the empty list.
  if (const auto* dragged = dynamic_cast<const DragPayloadLayers*>(p_payload))
    for (const SmartReference<SmartReferenceObject>& object : dragged->layers)
      if (auto* layer = dynamic_cast<Layer*>(object.get())) layers.push_back(SmartReference<Layer>(layer));
  return layers;
}

std::vector<SmartReference<Layer>> draggedLayersIn(const DragPayload* p_payload, const LayerProject* p_project) {
  std::vector<SmartReference<Layer>> layers;
  if (!p_project) return layers;
  // The root needs its own test because it can belong to the project too and would pass the second
  // one.
  for (SmartReference<Layer>& layer : draggedLayers(p_payload))
    if (layer.get() != p_project->root.get() && layer->getProject() == p_project) layers.push_back(layer);
  return layers;
}

SmartReference<DragPayloadLayers> makeLayersPayload(const std::vector<SmartReference<Layer>>& p_layers) {
  SmartReference<DragPayloadLayers> payload(new DragPayloadLayers());
  for (const SmartReference<Layer>& layer : p_layers)
    if (layer) payload->layers.push_back(SmartReference<SmartReferenceObject>(layer.get()));
  return payload;
}

}  // namespace orvo
