// The payload of files dragged in from the desktop: their paths, in the order the platform
// delivered them.
#pragma once

#include <string>
#include <vector>

#include "gui/control.h"

namespace orvo {

class DragPayloadFiles : public DragPayload {
 public:
  std::vector<std::string> files;
};

}  // namespace orvo
