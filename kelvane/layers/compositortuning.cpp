/*
 * Holds the switches in one function-local array that callers share and write through, and copies
 * a constant default table over it on reset.
 */
#include "layers/compositortuning.h"

#include <cstring>

namespace orvo {

namespace {
constexpr uint8_t kDefaults[kCompositorTuningCount] = {1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1};
}

uint8_t* compositorTuning() {
  static uint8_t s_switches[kCompositorTuningCount] = {1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1};
  return s_switches;
}

void resetCompositorTuning() { std::memcpy(compositorTuning(), kDefaults, sizeof(kDefaults)); }

}  // namespace orvo
