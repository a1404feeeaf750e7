// The process-wide id counter that layers and effects draw their 64-bit ids from. Main thread
// only; a plain global.
#pragma once

#include <cstdint>

namespace orvo {

// The counter itself (the last id handed out).
uint64_t& layerIdCounter();
// A new id: the counter incremented by one.
uint64_t nextLayerId();
// A stored id was read: the counter becomes the larger of itself and the id (unsigned).
void raiseLayerIdCounter(uint64_t p_id);

}  // namespace orvo
