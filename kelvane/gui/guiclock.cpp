/*
 * Keeps one process-wide clock that a real or a virtual tick moves, so readers between two ticks
 * see the same times.
 */
#include "gui/guiclock.h"

#include "core/timesource.h"

namespace orvo {

namespace {

struct Clock {
  float delta = 0.0f;
  double current = 0.0;
  double elapsed = 0.0;
  bool started = false;
};

Clock& clock() {
  static Clock s_clock;
  return s_clock;
}

}  // namespace

void tickGUIClock(float p_maxDelta) {
  Clock& c = clock();
  const double now = applicationTime();
  // Before any tick there is no previous time, so the difference is 0.
  const double difference = c.started ? now - c.current : 0.0;
  c.started = true;
  c.current = now;
  c.elapsed += difference;
  float delta = static_cast<float>(difference);
  // With a limit of 0.1, a 2-second stall gives a delta of 0.1 while elapsed still grows by 2.
  if (p_maxDelta >= 0.0f && delta > p_maxDelta) delta = p_maxDelta;
  c.delta = delta;
}

void advanceGUIClock(float p_delta) {
  Clock& c = clock();
  c.started = true;
  c.delta = p_delta;
  c.current += p_delta;
  c.elapsed += p_delta;
}

float guiFrameTime() { return clock().delta; }
double guiCurrentTime() { return clock().current; }
double guiElapsedTime() { return clock().elapsed; }

}  // namespace orvo
