// Worker threads that run Jobs, taken strictly in submission order (a job that is waited for
// can be taken out of the order and run by its waiter: runPending).
//
// There is one default queue for the whole process with one worker per hardware thread it may
// run on (usableThreadCount);
// a subsystem may own queues of its own with a fixed number of workers. The queue gives no
// ordering between the completion of jobs, only between their start: a job submitted earlier is
// taken no later than one submitted after it.
//
// Destroying a queue stops and joins its workers after the jobs they are running return; jobs
// still pending never run. They are marked done so that waiting on them (or destroying them)
// cannot block forever, and the queue's references on them are released. The owner destroys a
// queue only when nothing waits on a job of it.
#pragma once

#include <cstdint>

#include "core/job.h"

namespace orvo {

class JobQueue {
 public:
  // Starts p_threadCount workers (0 or less means 1); returns once every worker runs. When the
  // system lets fewer threads start, the queue keeps those it got; when none starts it throws
  // std::system_error.
  explicit JobQueue(int32_t p_threadCount);
  JobQueue(const JobQueue&) = delete;
  JobQueue& operator=(const JobQueue&) = delete;
  ~JobQueue();

  // Queues the job and wakes one worker. A job submitted and not yet waited for is not queued
  // again. Takes a counted reference on a job that handles hold (see job.h). Null does nothing.
  void submit(Job* p_job);
  template <class T>
  void submit(const SmartReference<T>& p_job) {
    submit(static_cast<Job*>(p_job.get()));
  }

  // Runs a job that is still pending in this queue on the calling thread, at once, so that a
  // job somebody waits for does not sit behind the jobs queued before it. True when it ran (it
  // is done then: wait() returns at once); false when the job is not pending here (not
  // submitted, taken by a worker, marked done, or in another queue), and nothing happens.
  bool runPending(Job* p_job);

  // The number of worker threads that started (at least 1).
  uint32_t threadCount() const;

 private:
  struct Impl;
  // Body of every worker thread.
  static void workerLoop(Impl& p_impl);

  Impl* m_impl;
};

// Workers of the default queue on a system that reports p_reported hardware threads:
// that many, or 4 when it reports 0.
int32_t defaultJobThreadCount(uint32_t p_reported);
// The same for this process (usableThreadCount), unless a count was set.
int32_t defaultJobThreadCount();
// The default queue's worker count from now on (0 or less: the system's); only a queue not yet
// started takes it (tools that pin their thread counts call it first).
void setDefaultJobThreadCount(int32_t p_threadCount);

// The process-wide default queue, started on first use with defaultJobThreadCount() workers and
// destroyed at process exit.
JobQueue& defaultJobQueue();

}  // namespace orvo
