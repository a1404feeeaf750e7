#pragma once

#include <sys/types.h>

namespace orvo {

// The termination signal (SIGINT, SIGTERM, SIGHUP) noted by the application's handler and not yet
// acted on, else 0. Safe to read from any thread.
int pendingTerminationSignal();

// Notes the signal and wakes every wait below, wherever it was delivered. Safe in a signal
// handler. The first call outside a handler (prepareTerminationWake) must come before.
void noteTerminationSignal(int p_signal);

// Creates what wakes the waits; called once before the handlers are installed.
void prepareTerminationWake();

// Waits until p_fd is ready for p_events (poll's flags), at most p_timeoutMs (-1: no limit).
// Returns > 0 when ready, 0 on the timeout, -1 when a termination signal is pending (also when it
// came before the call) and -2 on an error other than an interruption.
int pollUnlessTerminating(int p_fd, short p_events, int p_timeoutMs);

// Waits for the child to end and stores its status. A termination signal ends the wait: the
// child is asked to end (SIGTERM) and reaped, and the result is false.
bool waitChildUnlessTerminating(pid_t p_child, int& r_status);

// For a program leaving on a termination signal: every child process still running in the
// program's session (one a plugin started and waits for, or left running) is asked to end
// (SIGTERM); those not gone after p_graceMs, counted for them all together, are killed. Children
// that made a session of their own (started to outlive the program) are left alone. Returns how
// many were asked.
int endChildProcesses(int p_graceMs);

}  // namespace orvo
