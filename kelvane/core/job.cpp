#include "core/job.h"

#include "core/jobcompletion.h"

namespace orvo {

Job::~Job() { wait(); }

void Job::wait() {
  JobCompletion* completion = m_completion;
  if (!completion) return;
  bool releaseHold = false;
  {
    std::unique_lock<std::mutex> lock(completion->mutex);
    completion->condition.wait(lock, [completion] { return completion->done.load(std::memory_order_acquire); });
    // A job marked done while still pending keeps the queue's reference until a worker is
    // through with it; the queue releases it then.
    if (completion->hold == JobCompletion::Hold::FINISHED) {
      completion->hold = JobCompletion::Hold::NONE;
      releaseHold = true;
    }
  }
  m_completion = nullptr;
  completion->dropUser();
  if (releaseHold) dropReference();  // may destroy this job: nothing may follow
}

bool Job::isDone() const {
  const JobCompletion* completion = m_completion;
  return !completion || completion->done.load(std::memory_order_acquire);
}

void Job::markDone() {
  JobCompletion* completion = m_completion;
  if (!completion) return;
  std::lock_guard<std::mutex> lock(completion->mutex);
  completion->done.exchange(true, std::memory_order_acq_rel);
  completion->condition.notify_one();
}

}  // namespace orvo
