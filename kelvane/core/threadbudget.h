// One budget of hardware threads shared by the process's two worker pools: the job queues'
// workers and the kept range workers (rangeworkers.h).
//
// A job worker counts itself busy while it runs a job, always (a job is never held back). A range
// worker joins a batch only when it can take a thread from the budget, and otherwise leaves the
// batch to its caller and the workers that did join: the caller always runs every range nobody
// claimed, so the budget decides how many threads help, never whether the work is done. With
// every job worker busy, a job that splits a loop into ranges runs them itself instead of
// waking range workers that would compete with the other jobs for the same cores.
#pragma once

#include <cstdint>

namespace orvo {

// Threads the process may run on at once: the processors of its affinity mask (a process
// pinned to some cores gets only those), or the hardware threads where the mask cannot be read;
// at least 1.
uint32_t usableThreadCount();
// Threads the budget allows (usableThreadCount at first use).
uint32_t threadBudgetSize();
// Counts a thread busy whatever the budget holds (a job worker running a job).
void takeBudgetThread();
// Counts a thread busy if the budget has one free; returns whether it did.
bool tryTakeBudgetThread();
// Gives back a thread counted by either call above.
void giveBudgetThread();
// Threads counted busy now.
uint32_t busyBudgetThreads();

}  // namespace orvo
