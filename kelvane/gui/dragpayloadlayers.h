// The payload of layer rows dragged in the Layers window: the dragged layers, in row order.
#pragma once

#include <vector>

#include "gui/control.h"

namespace orvo {

class DragPayloadLayers : public DragPayload {
 public:
  // STAND-IN: the Layers window's layer objects are held through their counted base until the
  // layer type lands with that window; its drop targets cast them back.
  std::vector<SmartReference<SmartReferenceObject>> layers;
};

}  // namespace orvo
