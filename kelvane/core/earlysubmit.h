// Handing recorded GPU work to the device before a window's present asks for it.
#pragma once

namespace orvo {

// In a window, submits the GPU work recorded so far, so that the device works on it while the
// main thread goes on (or waits): the window's next present waits for all of it anyway. Called
// where the main thread is about to wait for something else, or has recorded a piece of work
// that stands alone (a preview). Does nothing in a headless run, whose first read-back submits
// the work.
void submitRecordedWorkEarly();

}  // namespace orvo
