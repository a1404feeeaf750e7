// The application clock: the current time in seconds, read by the GUI clock and by everything
// that asks what time it is now (tooltip delays, double clicks, autosave). By default it is the
// system clock with millisecond resolution; a run that drives time itself (headless scripts,
// tests) installs a source of its own, so the GUI and the application read one clock.
// Main thread only.
#pragma once

namespace orvo {

using TimeSourceFunc = double (*)(void* p_context);

// Installs the source; null restores the system clock.
void setTimeSource(TimeSourceFunc p_source, void* p_context);
// Seconds from the installed source.
double applicationTime();
// Whether a source of its own is installed (the application clock is not the system clock).
bool timeSourceInstalled();
// Seconds of the system clock (whole seconds and milliseconds), whatever source is installed.
double systemClockSeconds();

// A clock that only moves when told to; installed, it is the application clock.
class ManualClock {
 public:
  explicit ManualClock(double p_start = 0.0) : m_now(p_start) {}
  ~ManualClock() { uninstall(); }
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  void install();
  // Restores the system clock when this clock is the installed one.
  void uninstall();
  void advance(double p_seconds) { m_now += p_seconds; }
  double now() const { return m_now; }

 private:
  static double read(void* p_context);
  double m_now;
  bool m_installed = false;
};

}  // namespace orvo
