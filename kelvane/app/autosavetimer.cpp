/*
 * Turns the editor's change counts into delayed autosaves. tick hands the preferences, clock and
 * save action to tickAutosave, which advances the state by at most one stage per pass, so counting
 * down, falling due and saving happen on separate passes.
 */
#include "app/autosavetimer.h"

#include <chrono>

#include "app/autosave.h"
#include "core/preferences.h"

namespace orvo {

AutosaveTimer::~AutosaveTimer() { deleteInstanceLock(); }

void AutosaveTimer::tick(int32_t p_changeCount) {
  const Preferences& prefs = preferences();
  tickAutosave(*this, prefs.autoSaves, prefs.autoSaveDuration, p_changeCount, [] { return autosaveClockSeconds(); },
               [this] { runAutosave(*this); });
}

void AutosaveTimer::reschedule(bool p_reset) {
  // Only a running countdown is rearmed, with the interval currently preferred; a due or finished
  // timer goes idle instead.
  if (state == 1 && !p_reset) {
    deadline = autosaveClockSeconds() + autosaveIntervalSeconds(preferences().autoSaveDuration);
    return;
  }
  deadline = 0;
  state = 0;
  if (p_reset) currentChangeCount = savedChangeCount = 0;
}

void AutosaveTimer::forceDue() {
  state = 2;
  // The complement always differs from the count: at 5 it becomes -6, so the equality test in
  // tickAutosave does not stop the save.
  savedChangeCount = ~currentChangeCount;
}

uint32_t AutosaveTimer::secondsLeft() const {
  if (deadline == 0) return ~0u;
  const int64_t left = deadline - autosaveClockSeconds();
  return left < 0 ? 0u : static_cast<uint32_t>(left);
}

int64_t autosaveIntervalSeconds(float p_durationMinutes) {
  // A duration too large for the clock (1e30 minutes) waits as long as the clock can count, not
  // the one second its overflowed conversion gave.
  const float seconds = p_durationMinutes * 60.0f;
  // The negated test also catches NaN; 0.01 minutes is 0.6 seconds and gives 1.
  if (!(seconds >= 1.0f)) return 1;
  if (seconds >= 1e15f) return int64_t(1e15);
  return static_cast<int64_t>(seconds);
}

void tickAutosave(AutosaveTimer& r_timer, bool p_enabled, float p_durationMinutes, int32_t p_changeCount,
                  const Function<int64_t()>& p_now, const Function<void()>& p_run) {
  if (!p_enabled) {
    r_timer.state = 0;
    return;
  }
  r_timer.currentChangeCount = p_changeCount;
  if (r_timer.currentChangeCount == r_timer.savedChangeCount) return;
  const int64_t now = p_now();
  if (r_timer.state == 2) {
    p_run();
    return;
  }
  r_timer.state = 1;
  if (r_timer.deadline != 0) {
    // With deadline 100, a pass at 100 still waits, one at 101 marks it due, and a later pass runs
    // the save.
    if (r_timer.deadline < now) r_timer.state = 2;
    return;
  }
  r_timer.deadline = now + autosaveIntervalSeconds(p_durationMinutes);
}

int64_t autosaveClockSeconds() {
  const int64_t ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // Microseconds from seconds and milliseconds, then whole seconds, as the clock was read.
  const int64_t micro = (ms / 1000) * 1000000 + (ms % 1000) * 1000;
  return micro / 1000000;
}

}  // namespace orvo
