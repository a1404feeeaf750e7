// Layer drags with the layer type: the layers a drag payload carries (none for another kind of
// payload, and only what is a layer), and a payload made from layers.
#pragma once

#include <vector>

#include "gui/dragpayloadlayers.h"
#include "layers/layer.h"

namespace orvo {

std::vector<SmartReference<Layer>> draggedLayers(const DragPayload* p_payload);
SmartReference<DragPayloadLayers> makeLayersPayload(const std::vector<SmartReference<Layer>>& p_layers);

}  // namespace orvo
