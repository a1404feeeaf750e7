// ProgressWindow: the small window a long operation on the main thread shows, with its title, a
// bar and optionally a "Cancel" button. It lives on its own thread, so it keeps drawing and can
// be cancelled while the main thread is busy; the operation polls wasCancelled. The progress is
// also shown in the main frame's title (the desktop's taskbar progress).
//
// showProgressWindow asks the installed desktop for one; in headless runs, or without a
// desktop, a null window is made that shows nothing and logs the title (and, for a long
// operation, how far it is). Deleting the object
// closes the window. Made, fed and deleted on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace orvo {

class ProgressWindow {
 public:
  virtual ~ProgressWindow() = default;
  // The fraction done, 0 to 1 (clamped); the bar shows it in 128 steps.
  virtual void setProgress(float p_fraction) = 0;
  // True once the user pressed "Cancel".
  virtual bool wasCancelled() const = 0;
  // Takes back a "Cancel" once the operation has ended the step it cancelled, so that its
  // next step runs (and can be cancelled) on its own.
  virtual void clearCancelled() {}
  // Lines under the bar ("\n" between them) saying where the operation is (a render's pass,
  // its tile or sample and the time left); a window shows the last lines it has room for.
  virtual void setStatus(const std::string& p_text) { (void)p_text; }
};

// The steps of the bar for a fraction: fraction × 128, truncated, within 0..128.
int progressSteps(float p_fraction);

std::unique_ptr<ProgressWindow> showProgressWindow(const char* p_title, bool p_cancellable);

// The window of a headless run: shows nothing, is never cancelled, and once the operation has
// run 10 seconds (p_clock, in seconds) logs "TITLE N%: STATUS" at each further tenth of the way.
std::unique_ptr<ProgressWindow> makeHeadlessProgressWindow(const char* p_title, std::function<double()> p_clock);

}  // namespace orvo
