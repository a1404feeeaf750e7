/*
 * Counts beeps until takeErrorBeepCount returns the number and restarts at zero.
 */
#include "gui/errorbeep.h"

namespace orvo {

namespace {
uint32_t s_beeps = 0;
}  // namespace

void errorBeep() { ++s_beeps; }

uint32_t takeErrorBeepCount() {
  const uint32_t n = s_beeps;
  s_beeps = 0;
  return n;
}

}  // namespace orvo
