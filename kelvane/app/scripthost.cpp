/*
 * Holds the installed host, one pending exit request and the termination callback in file-level
 * variables; the callback alone is atomic, since it may be needed off the main thread.
 */
#include "app/scripthost.h"

#include <atomic>

namespace orvo {

namespace {

ScriptHost* g_host = nullptr;
bool g_exitRequested = false;
int g_exitCode = 0;
std::atomic<void (*)()> g_terminationLeave{nullptr};

}  // namespace

void installScriptHost(ScriptHost* p_host) { g_host = p_host; }

ScriptHost* scriptHost() { return g_host; }

void setTerminationLeave(void (*p_leave)()) { g_terminationLeave = p_leave; }

void (*terminationLeave())() { return g_terminationLeave.load(); }

void requestExitAtEndOfPass(int p_code) {
  // Requests for 3 and then 5 leave 3 pending until cancelExitRequest.
  if (g_exitRequested) return;
  g_exitRequested = true;
  g_exitCode = p_code;
}

bool exitRequested(int& r_code) {
  if (!g_exitRequested) return false;
  r_code = g_exitCode;
  return true;
}

void cancelExitRequest() {
  g_exitRequested = false;
  g_exitCode = 0;
}

}  // namespace orvo
