// The process-wide headless flag, set at start by the "-headless" switch and read all over the
// program: a prompt or message box that would wait for the user is not shown and its
// affirmative answer is taken, and nothing is started that needs a display. Off by default.
#pragma once

namespace orvo {

void setHeadlessMode(bool p_headless);
bool isHeadlessMode();

}  // namespace orvo
