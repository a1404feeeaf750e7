// A unit of background work for a JobQueue.
//
// A job is queued with JobQueue::submit, runs once on whichever worker takes it, and the thread
// that needs its result calls wait(), which blocks until run() has returned. After a wait the
// job is back in its first state and may be submitted again.
//
//   created --submit--> pending --worker--> running --run returns--> done --wait--> created
//
// Ownership: a job managed by SmartReference handles (count above 0 when submitted) is also held
// by the queue while it is pending or running, so dropping every handle early never frees it
// under a worker. The queue lets go of that reference on the owner's side: in wait(), at the
// submitting thread's next submission, or when the queue is destroyed. A job submitted with
// count 0 is owned by its creator (a plain owning pointer or a local object); the queue takes no
// reference on it and its creator must wait before destroying it.
//
// Only one thread may wait on a given job. Jobs give no protection to the data they touch.
#pragma once

#include "core/smartreference.h"

namespace orvo {

struct JobCompletion;

class Job : public SmartReferenceObject {
 public:
  Job() = default;
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  // Waits first, as a last guard for jobs owned by their creator.
  ~Job() override;

  // The job's work; called once per submission on a worker thread, with no lock held.
  virtual void run() = 0;

  // Blocks until the submitted job is done, then forgets the submission. Returns at once for a
  // job that was never submitted or was already waited for. May destroy the job when the queue's
  // reference was the last one; nothing of the job may be touched after it.
  void wait();
  // True when the job has no submission outstanding or its run has finished. Needs no lock.
  bool isDone() const;
  // Marks the submitted job done and wakes the waiter, for a job completed without a worker.
  // Nothing happens for a job that was never submitted.
  void markDone();

 private:
  friend class JobQueue;
  // The record of the outstanding submission; null when not submitted or already waited for.
  JobCompletion* m_completion = nullptr;
};

}  // namespace orvo
