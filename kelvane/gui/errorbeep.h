// STAND-IN for the shell's error beep on the headless desktop: a refused user action calls
// errorBeep, which only counts, so that checks can see that the user was told. Replaced by the
// platform's alert sound when the shell lands. Main thread only.
#pragma once

#include <cstdint>

namespace orvo {

void errorBeep();
// Beeps since the last call.
uint32_t takeErrorBeepCount();

}  // namespace orvo
