/*
 * Keeps one function-local counter starting at 0, so the first id is 1 unless a raise came
 * earlier.
 */
#include "layers/layeridcounter.h"

namespace orvo {

uint64_t& layerIdCounter() {
  static uint64_t s_counter = 0;
  return s_counter;
}

uint64_t nextLayerId() { return ++layerIdCounter(); }

void raiseLayerIdCounter(uint64_t p_id) {
  if (p_id > layerIdCounter()) layerIdCounter() = p_id;
}

}  // namespace orvo
