// The GUI clock, ticked once per main-loop pass: the frame time (seconds since the previous
// tick, limited when asked), the current time and the GUI's elapsed time. Animation ticks
// (double-click windows, fades, scrolling) read the frame time. Main thread only.
#pragma once

namespace orvo {

// Reads the application clock (core/timesource.h): the frame time is the time since the previous tick, limited to
// p_maxDelta when that is not negative; the elapsed time grows by the unlimited difference.
void tickGUIClock(float p_maxDelta);
// A virtual tick of exactly p_delta seconds (headless runs and tests): frame time, current
// and elapsed time all move by it.
void advanceGUIClock(float p_delta);
float guiFrameTime();
double guiCurrentTime();
double guiElapsedTime();

}  // namespace orvo
