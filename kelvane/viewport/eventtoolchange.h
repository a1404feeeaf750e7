// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// EventToolChange: posted by the toolbar after it switched the current viewport tool.
#pragma once

#include <cstdint>

#include "core/event.h"

namespace orvo {

class EventToolChange : public Event {
 public:
  EventToolChange(uint32_t p_oldType, uint32_t p_newType) : oldType(p_oldType), newType(p_newType) {}
  uint32_t oldType = 0;  // 0 when no tool was current
  uint32_t newType = 0;  // 0 when no tool is current now
};

}  // namespace orvo
