// The application clock: the system clock by default, an installed manual clock while it is
// installed, and the system clock again once it goes.
#include <gtest/gtest.h>

#include "core/timesource.h"

TEST(TimeSource, ManualClockIsTheApplicationClockWhileInstalled) {
  const double before = orvo::applicationTime();
  EXPECT_NEAR(before, orvo::systemClockSeconds(), 5.0);
  {
    orvo::ManualClock clock(100.0);
    clock.install();
    EXPECT_DOUBLE_EQ(orvo::applicationTime(), 100.0);
    clock.advance(0.25);
    EXPECT_DOUBLE_EQ(orvo::applicationTime(), 100.25);
    // A second clock installed over it; uninstalling the first then leaves the second in place.
    orvo::ManualClock other(7.0);
    other.install();
    clock.uninstall();
    EXPECT_DOUBLE_EQ(orvo::applicationTime(), 7.0);
  }
  EXPECT_GE(orvo::applicationTime(), before);
  EXPECT_NEAR(orvo::applicationTime(), orvo::systemClockSeconds(), 5.0);
}
