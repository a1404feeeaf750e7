// The payload of layer rows dragged in the Layers window: the dragged layers, which are the
// project's selection, top-most first.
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
