// Internal to the job queue: the completion record of one submission of a job.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "core/job.h"

namespace orvo {

// Created by JobQueue::submit. Used by the job (until Job::wait lets go of it) and by the queue
// (while the job is pending or running, and while the queue's reference on a finished job waits
// to be released). Whoever lets go last frees it, so a worker can finish with a record that the
// waiter has already given up.
struct JobCompletion {
  // The queue's counted reference on the job, guarded by `mutex`.
  enum class Hold : uint8_t {
    NONE,      // no reference: the job was submitted with count 0, or the reference was released
    QUEUED,    // held while the job is pending or running; a worker may still use the job
    FINISHED,  // held; no worker uses the job any more, the reference awaits release
  };

  std::mutex mutex;
  std::condition_variable condition;
  std::atomic<bool> done{false};  // written with an exchange under `mutex`; read without it
  Hold hold = Hold::NONE;
  std::thread::id poster;  // the submitting thread: the queue releases its reference there
  std::atomic<int32_t> users{1};

  void addUser() { users.fetch_add(1, std::memory_order_relaxed); }
  void dropUser() {
    if (users.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  // Takes the queue's reference over from a finished job: true when the caller must drop it.
  bool claimFinishedHold() {
    std::lock_guard<std::mutex> lock(mutex);
    if (hold != Hold::FINISHED) return false;
    hold = Hold::NONE;
    return true;
  }
};

}  // namespace orvo
