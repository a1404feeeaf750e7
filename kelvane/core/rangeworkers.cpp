#include "core/rangeworkers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/threadbudget.h"

namespace orvo {

namespace {

struct Batch {
  RangeWork work = nullptr;
  void* context = nullptr;
  uint32_t count = 0;
  uint32_t rangeSize = 0;
  uint32_t ranges = 0;
  std::atomic<uint32_t> next{0};
  // The first exception out of a range; it ends the claiming of further ranges and is thrown on
  // to the caller once every thread is out of the batch.
  std::mutex failureMutex;
  std::exception_ptr failure;

  void drain() {
    for (uint32_t range = next.fetch_add(1); range < ranges; range = next.fetch_add(1)) {
      const uint32_t first = range * rangeSize;
      try {
        work(context, first, std::min(count, first + rangeSize));
      } catch (...) {
        std::lock_guard<std::mutex> lock(failureMutex);
        if (!failure) failure = std::current_exception();
        next.store(ranges);
      }
    }
  }
};

// One batch at a time: the workers join the batch that is posted, claim ranges until none is
// left and leave it; the poster clears the batch once no worker is inside it.
class RangeWorkers {
 public:
  RangeWorkers() {
    const uint32_t usable = usableThreadCount();
    for (uint32_t i = 0; i + 1 < usable; ++i) {
      try {
        std::thread(&RangeWorkers::loop, this).detach();
        ++m_workers;
      } catch (const std::system_error&) {
        break;  // fewer workers; the callers do the rest
      }
    }
  }

  uint32_t workers() const { return m_workers; }

  void run(Batch& p_batch) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_batch || m_workers == 0) {
        // Taken by another caller: this one runs its ranges alone rather than wait.
        p_batch.drain();
        return;
      }
      m_batch = &p_batch;
      ++m_serial;
    }
    m_wake.notify_all();
    p_batch.drain();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_inside == 0; });
    m_batch = nullptr;
  }

 private:
  void loop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    uint64_t seen = 0;
    for (;;) {
      m_wake.wait(lock, [&] { return m_batch && m_serial != seen; });
      seen = m_serial;
      // Only with a thread free in the shared budget; otherwise the caller does without.
      if (!tryTakeBudgetThread()) continue;
      Batch* batch = m_batch;
      ++m_inside;
      lock.unlock();
      batch->drain();
      giveBudgetThread();
      lock.lock();
      if (--m_inside == 0) m_idle.notify_all();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake, m_idle;
  Batch* m_batch = nullptr;
  uint64_t m_serial = 0;
  uint32_t m_inside = 0;
  uint32_t m_workers = 0;
};

// Never destroyed: its detached workers may still wait on it while the process exits.
RangeWorkers& rangeWorkers() {
  static RangeWorkers* s_workers = new RangeWorkers;
  return *s_workers;
}

}  // namespace

uint32_t rangeWorkerCount() { return rangeWorkers().workers(); }

void forEachRange(uint32_t p_count, uint32_t p_rangeSize, RangeWork p_work, void* p_context) {
  if (p_count == 0 || !p_work) return;
  const uint32_t rangeSize = std::max(1u, p_rangeSize);
  const uint32_t ranges = uint32_t((uint64_t(p_count) + rangeSize - 1) / rangeSize);
  if (ranges <= 1) {
    p_work(p_context, 0, p_count);
    return;
  }
  Batch batch;
  batch.work = p_work;
  batch.context = p_context;
  batch.count = p_count;
  batch.rangeSize = rangeSize;
  batch.ranges = ranges;
  rangeWorkers().run(batch);
  if (batch.failure) std::rethrow_exception(batch.failure);
}

}  // namespace orvo
