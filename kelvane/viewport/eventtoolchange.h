// EventToolChange: posted by the toolbar each time it selected a tool, also the one already
// current.
#pragma once

#include <cstdint>

#include "core/event.h"

namespace orvo {

class EventToolChange : public Event {
 public:
  EventToolChange(uint32_t p_previousType, uint32_t p_requestedType)
      : previousType(p_previousType), requestedType(p_requestedType) {}
  uint32_t previousType = 0;   // the tool current before the selection; 0 when there was none
  uint32_t requestedType = 0;  // the code the selection asked for
};

}  // namespace orvo
