// The autosave timer of the main loop: arming, the deadline, running, and switching off.
#include <gtest/gtest.h>

#include "app/autosavetimer.h"

namespace {

// Time stands still unless a test moves it, so deadlines can be compared to the exact second.
struct Clock {
  int64_t now = 1000;
  int runs = 0;
};

// Plays one pass of the main loop, with the callback standing in for the real save.
void tick(orvo::AutosaveTimer& r_timer, Clock& r_clock, bool p_enabled, float p_minutes, int32_t p_changes) {
  orvo::tickAutosave(r_timer, p_enabled, p_minutes, p_changes, [&r_clock] { return r_clock.now; },
                     [&r_clock, &r_timer] {
                       ++r_clock.runs;
                       // What the autosave does to the timer when it has written the scene.
                       r_timer.state = 3;
                       r_timer.deadline = 0;
                       // The tick has already stored p_changes in currentChangeCount here; without
                       // this copy the next pass would still see unsaved changes.
                       r_timer.savedChangeCount = r_timer.currentChangeCount;
                     });
}

TEST(AutosaveTimer, DeadlineFollowsTheDurationWithAtLeastOneSecond) {
  struct Case {
    float minutes;
    int64_t after;
  };
  // Half a minute gives 1000 + 30 = 1030. Zero, negative and 0.06 second durations rise to one
  // second, and the huge one is capped so that adding it to the clock cannot overflow.
  for (const Case& c : {Case{0.5f, 30}, Case{2.0f, 120}, Case{0.0f, 1}, Case{-3.0f, 1}, Case{0.001f, 1},
                        Case{1e30f, int64_t(1e15)}}) {
    orvo::AutosaveTimer timer;
    Clock clock;
    tick(timer, clock, true, c.minutes, 0);
    EXPECT_EQ(timer.deadline, 0) << "nothing changed yet";
    tick(timer, clock, true, c.minutes, 1);
    EXPECT_EQ(timer.state, 1);
    EXPECT_EQ(timer.deadline, clock.now + c.after) << c.minutes;
  }
}

TEST(AutosaveTimer, RunsOnThePassAfterTheDeadlineThatStillSeesChanges) {
  orvo::AutosaveTimer timer;
  Clock clock;
  tick(timer, clock, true, 0.5f, 1);
  clock.now += 30;
  tick(timer, clock, true, 0.5f, 1);
  EXPECT_EQ(timer.state, 1) << "the deadline second itself is not past";
  clock.now += 1;
  // At 1031 the deadline of 1030 is past, but this pass only moves to state 2; the save waits for
  // the next one.
  tick(timer, clock, true, 0.5f, 1);
  EXPECT_EQ(timer.state, 2);
  EXPECT_EQ(clock.runs, 0);
  // A change made while the save was waiting is covered by it, so the saved count is 2.
  tick(timer, clock, true, 0.5f, 2);
  EXPECT_EQ(clock.runs, 1);
  EXPECT_EQ(timer.savedChangeCount, 2);
  tick(timer, clock, true, 0.5f, 2);
  EXPECT_EQ(clock.runs, 1) << "saved: nothing to do";
}

TEST(AutosaveTimer, SwitchedOffTheStateReturnsToIdleEveryPass) {
  orvo::AutosaveTimer timer;
  Clock clock;
  tick(timer, clock, true, 1.0f, 1);
  ASSERT_EQ(timer.state, 1);
  for (int pass = 0; pass < 3; ++pass) {
    // The rising count keeps changes pending, yet they must not arm a disabled timer.
    tick(timer, clock, false, 1.0f, 1 + pass);
    EXPECT_EQ(timer.state, 0);
  }
  EXPECT_EQ(clock.runs, 0);
}

}  // namespace
