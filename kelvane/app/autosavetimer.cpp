#include "app/autosavetimer.h"

#include <chrono>

namespace orvo {

void tickAutosave(AutosaveTimer& r_timer, bool p_enabled, float p_durationMinutes, int32_t p_changeCount,
                  const Function<int64_t()>& p_now, const Function<void()>& p_run) {
  if (!p_enabled) {
    r_timer.state = 0;
    return;
  }
  r_timer.seenChangeCount = p_changeCount;
  if (r_timer.seenChangeCount == r_timer.savedChangeCount) return;
  const int64_t now = p_now();
  if (r_timer.state == 2) {
    p_run();
    return;
  }
  r_timer.state = 1;
  if (r_timer.deadline == 0) {
    int64_t seconds = static_cast<int64_t>(p_durationMinutes * 60.0f);
    if (seconds < 1) seconds = 1;
    r_timer.deadline = seconds + p_now();
  }
  if (r_timer.deadline != 0 && r_timer.deadline < now) r_timer.state = 2;
}

int64_t autosaveClockSeconds() {
  const int64_t ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // Microseconds from seconds and milliseconds, then whole seconds, as the clock was read.
  const int64_t micro = (ms / 1000) * 1000000 + (ms % 1000) * 1000;
  return micro / 1000000;
}

}  // namespace orvo
