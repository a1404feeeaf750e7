// The payload of layer rows dragged in the Layers window: the dragged layers (the selection),
// in row order.
#pragma once

#include <vector>

#include "gui/control.h"
#include "layers/layer.h"

namespace orvo {

class DragPayloadLayers : public DragPayload {
 public:
  std::vector<SmartReference<Layer>> layers;
};

}  // namespace orvo
