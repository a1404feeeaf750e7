// Layer drags with the layer type: the layers a drag payload carries (none for another kind of
// payload, and only what is a layer), and a payload made from layers.
#pragma once

#include <vector>

#include "gui/dragpayloadlayers.h"
#include "layers/layer.h"
#include "layers/layerproject.h"

namespace orvo {

std::vector<SmartReference<Layer>> draggedLayers(const DragPayload* p_payload);
// The dragged layers that still lie in the project (its root left out): an undo or a switch to
// another project while the rows are dragged leaves the payload holding layers of no tree or of
// another project's, which a drop here must not take in.
std::vector<SmartReference<Layer>> draggedLayersIn(const DragPayload* p_payload, const LayerProject* p_project);
SmartReference<DragPayloadLayers> makeLayersPayload(const std::vector<SmartReference<Layer>>& p_layers);

}  // namespace orvo
