// The autosave timer the main loop ticks once per pass: it waits for the first unsaved change,
// arms a deadline the preferred number of minutes later (at least one second), and runs the
// autosave on the first pass after the deadline that still sees unsaved changes.
//
// States: 0 idle, 1 counting down, 2 due, 3 done (set by the autosave itself, which also sets
// the deadline to 0 and the saved change count to the seen one; failed tells whether its copy
// was written). The editor owns the one
// timer; its end deletes the instance lock (the run ended through its editor).
#pragma once

#include <cstdint>

#include "core/function.h"

namespace orvo {

class AutosaveTimer {
 public:
  AutosaveTimer() = default;
  ~AutosaveTimer();
  AutosaveTimer(const AutosaveTimer&) = delete;
  AutosaveTimer& operator=(const AutosaveTimer&) = delete;

  // One pass with the editor's change count: the preferences decide, runAutosave writes.
  void tick(int32_t p_changeCount);
  // A running countdown (state 1) restarts from now unless p_reset; otherwise the timer is idle
  // without a deadline, and with p_reset both change counts are 0.
  void reschedule(bool p_reset);
  // The next tick saves, also without changes.
  void forceDue();
  // Whole seconds to the deadline (at least 0); all bits set without a deadline.
  uint32_t secondsLeft() const;
  bool isWaiting() const { return state == 1; }
  bool isDue() const { return state == 2; }
  bool justSaved() const { return state == 3; }

  int32_t state = 0;
  int32_t currentChangeCount = 0;  // the editor's change counter as last seen
  int32_t savedChangeCount = 0;    // the change counter when the last autosave was written
  int64_t deadline = 0;            // whole seconds since 1970; 0: not armed
  bool failed = false;             // the last autosave was not written (state 3 says so)
};

// One step. p_now answers the current time in whole seconds; p_run writes the autosave.
void tickAutosave(AutosaveTimer& r_timer, bool p_enabled, float p_durationMinutes, int32_t p_changeCount,
                  const Function<int64_t()>& p_now, const Function<void()>& p_run);

// Whole seconds since 1970 from the millisecond clock.
int64_t autosaveClockSeconds();
// The countdown: minutes * 60 truncated to whole seconds, at least 1.
int64_t autosaveIntervalSeconds(float p_durationMinutes);

}  // namespace orvo
