/*
 * Routes time queries through one replaceable function and its context pointer, falling back to
 * the system clock when none is set. ManualClock installs itself as that context.
 */
#include "core/timesource.h"

#include <chrono>

namespace orvo {

namespace {

TimeSourceFunc g_source = nullptr;
void* g_context = nullptr;

}  // namespace

double systemClockSeconds() {
  using namespace std::chrono;
  return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count()) / 1000.0;
}

void setTimeSource(TimeSourceFunc p_source, void* p_context) {
  g_source = p_source;
  g_context = p_source ? p_context : nullptr;
}

double applicationTime() { return g_source ? g_source(g_context) : systemClockSeconds(); }

bool timeSourceInstalled() { return g_source != nullptr; }

double ManualClock::read(void* p_context) { return static_cast<ManualClock*>(p_context)->m_now; }

void ManualClock::install() {
  setTimeSource(&ManualClock::read, this);
  m_installed = true;
}

void ManualClock::uninstall() {
  // The context shows whose clock is in force: if a second ManualClock was installed later,
  // removing the first leaves the second running.
  if (m_installed && g_context == this) setTimeSource(nullptr, nullptr);
  m_installed = false;
}

}  // namespace orvo
