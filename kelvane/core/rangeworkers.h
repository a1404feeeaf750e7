// Splitting a loop over [0, count) into ranges run on worker threads that are kept between
// calls, so that a pass over a large array does not start (and tear down) threads each time.
//
// The calling thread works too: it claims ranges like any worker and returns once every range
// is done. Ranges are claimed one at a time from a shared counter, so a call never waits for a
// worker that is busy elsewhere: when the workers are taken (another thread's call, or none
// could be started), the caller runs the ranges it finds unclaimed itself. Workers join a call
// only with a thread free in the budget they share with the job queues (threadbudget.h). The
// work must only write what its own range owns.
#pragma once

#include <cstdint>

namespace orvo {

using RangeWork = void (*)(void* p_context, uint32_t p_first, uint32_t p_end);

// Runs p_work over [0, p_count) in ranges of p_rangeSize (the last may be shorter); with one
// range or less, on the calling thread alone.
void forEachRange(uint32_t p_count, uint32_t p_rangeSize, RangeWork p_work, void* p_context);

template <class Work>
void forEachRange(uint32_t p_count, uint32_t p_rangeSize, const Work& p_work) {
  forEachRange(
      p_count, p_rangeSize,
      [](void* p_context, uint32_t p_first, uint32_t p_end) { (*static_cast<const Work*>(p_context))(p_first, p_end); },
      const_cast<Work*>(&p_work));
}

// Worker threads the ranges may use besides the caller (usableThreadCount at first use, less
// one; fewer where threads could not be started).
uint32_t rangeWorkerCount();

}  // namespace orvo
