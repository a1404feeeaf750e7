// The payload of layer rows dragged in the Layers window: the dragged layers, which are the
// project's selection, top-most first. The GUI sits below the layer model, so the layers are held
// through their counted base; layers/draggedlayers.h reads and makes such payloads with the
// layer type.
#pragma once

#include <vector>

#include "gui/control.h"

namespace orvo {

class DragPayloadLayers : public DragPayload {
 public:
  std::vector<SmartReference<SmartReferenceObject>> layers;
};

}  // namespace orvo
