// The autosave timer the main loop runs once per pass (tickAutosave): it waits for the first
// unsaved change, arms a deadline the preferred number of minutes later (at least one second),
// and runs the autosave on the first pass after the deadline that still sees unsaved changes.
//
// States: 0 idle, 1 counting down, 2 due, 3 written (set by the autosave itself, which also
// sets the deadline to 0 and the saved change count to the seen one).
#pragma once

#include <cstdint>

#include "core/function.h"

namespace orvo {

struct AutosaveTimer {
  int32_t state = 0;
  int32_t seenChangeCount = 0;   // the editor's change counter as last seen
  int32_t savedChangeCount = 0;  // the change counter when the last autosave was written
  int64_t deadline = 0;          // whole seconds since 1970; 0: not armed
};

// One step. p_now answers the current time in whole seconds (it is read twice when the
// deadline is armed, as the clock is); p_run writes the autosave.
void tickAutosave(AutosaveTimer& r_timer, bool p_enabled, float p_durationMinutes, int32_t p_changeCount,
                  const Function<int64_t()>& p_now, const Function<void()>& p_run);

// Whole seconds since 1970 from the millisecond clock.
int64_t autosaveClockSeconds();

}  // namespace orvo
