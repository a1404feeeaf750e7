#include "core/jobqueue.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/jobcompletion.h"
#include "core/log.h"
#include "core/threadbudget.h"

namespace orvo {

namespace {

// One submission as the queue sees it: the job and the record it was submitted with. The entry
// owns one use of the record.
struct QueueEntry {
  Job* job = nullptr;
  JobCompletion* completion = nullptr;
};

// Releases the queue's reference on a finished job, when nobody took it over yet, and the
// entry's use of the record. Runs on the job's submitting thread (or at queue destruction),
// never on a worker: reference counts are not atomic.
void releaseFinishedEntry(const QueueEntry& p_entry) {
  bool release = p_entry.completion->claimFinishedHold();
  p_entry.completion->dropUser();
  if (release) p_entry.job->dropReference();
}

// Marks a job that has run done. True when the queue still holds its reference: the entry then
// goes to the finished list, to be released on the job's submitting thread; otherwise the entry's
// use of the record ends here. From then on the runner leaves the job alone: its owner may
// destroy it at any moment.
// Runs a job. An exception out of it (memory exhausted, a library that throws) is reported and
// ends that job only: it must neither take the process down on a worker nor leave the job
// unfinished for its waiter.
void runEntry(const QueueEntry& p_entry) {
  try {
    p_entry.job->run();
  } catch (const std::exception& e) {
    logError("INTERNAL ERROR: a background job stopped with an exception: %s", e.what());
  } catch (...) {
    logError("INTERNAL ERROR: a background job stopped with an exception");
  }
}

bool markEntryDone(const QueueEntry& p_entry) {
  JobCompletion* completion = p_entry.completion;
  bool held = false;
  {
    std::lock_guard<std::mutex> lock(completion->mutex);
    if (completion->hold == JobCompletion::Hold::QUEUED) {
      completion->hold = JobCompletion::Hold::FINISHED;
      held = true;
    }
    completion->done.exchange(true, std::memory_order_acq_rel);
    completion->condition.notify_one();
  }
  if (!held) completion->dropUser();
  return held;
}

}  // namespace

struct JobQueue::Impl {
  uint32_t threadCount = 1;
  std::vector<std::thread> workers;
  bool stop = false;  // guarded by `mutex`
  std::mutex mutex;
  std::condition_variable condition;
  // Guarded by `mutex`: jobs not yet taken, oldest first, and finished jobs whose reference the
  // queue still holds, to be released on their submitting thread.
  std::deque<QueueEntry> pending;
  std::vector<QueueEntry> finished;

  // Moves the finished entries submitted by the calling thread into r_taken. Under `mutex`.
  void takeFinishedOfThisThread(std::vector<QueueEntry>& r_taken) {
    std::thread::id self = std::this_thread::get_id();
    size_t kept = 0;
    for (size_t i = 0; i < finished.size(); ++i) {
      if (finished[i].completion->poster == self) {
        r_taken.push_back(finished[i]);
      } else {
        finished[kept++] = finished[i];
      }
    }
    finished.resize(kept);
  }
};

JobQueue::JobQueue(int32_t p_threadCount) : m_impl(new Impl()) {
  const uint32_t asked = p_threadCount > 0 ? static_cast<uint32_t>(p_threadCount) : 1u;
  m_impl->workers.reserve(asked);
  for (uint32_t i = 0; i < asked; ++i) {
    // Each start waits until the new thread runs.
    std::mutex startMutex;
    std::condition_variable startCondition;
    bool started = false;
    try {
      m_impl->workers.emplace_back([this, &startMutex, &startCondition, &started] {
        Impl& impl = *m_impl;
        {
          std::lock_guard<std::mutex> lock(startMutex);
          started = true;
          startCondition.notify_one();
        }
        workerLoop(impl);
      });
    } catch (const std::system_error& e) {
      // Out of memory or threads (a small machine, an address-space limit): the queue runs
      // with the workers it got. Without any, no job would ever run: that is an error.
      if (m_impl->workers.empty()) {
        delete m_impl;
        throw std::system_error(e.code(), "no worker thread for background jobs could start");
      }
      logWarning("Background jobs run on %u of %u worker threads: %s", unsigned(m_impl->workers.size()),
                 unsigned(asked), e.what());
      break;
    }
    std::unique_lock<std::mutex> lock(startMutex);
    startCondition.wait(lock, [&started] { return started; });
  }
  m_impl->threadCount = static_cast<uint32_t>(m_impl->workers.size());
}

JobQueue::~JobQueue() {
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->stop = true;
  }
  m_impl->condition.notify_all();
  for (std::thread& worker : m_impl->workers) worker.join();

  std::deque<QueueEntry> pending;
  std::vector<QueueEntry> finished;
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    pending.swap(m_impl->pending);
    finished.swap(m_impl->finished);
  }
  // Jobs that never ran: done without running, so that a wait or a destruction returns.
  for (const QueueEntry& entry : pending) {
    bool release = false;
    {
      std::lock_guard<std::mutex> lock(entry.completion->mutex);
      if (entry.completion->hold == JobCompletion::Hold::QUEUED) {
        entry.completion->hold = JobCompletion::Hold::NONE;
        release = true;
      }
      entry.completion->done.exchange(true, std::memory_order_acq_rel);
      entry.completion->condition.notify_one();
    }
    entry.completion->dropUser();
    if (release) entry.job->dropReference();
  }
  for (const QueueEntry& entry : finished) releaseFinishedEntry(entry);
  delete m_impl;
}

void JobQueue::submit(Job* p_job) {
  if (!p_job || p_job->m_completion) return;
  JobCompletion* completion = new JobCompletion();
  completion->poster = std::this_thread::get_id();
  if (p_job->refCount() > 0) {
    // Taken here, on the submitting thread, which owns the job's handles.
    p_job->addReference();
    completion->hold = JobCompletion::Hold::QUEUED;
  }
  completion->addUser();  // one use for the job, one for the queue entry
  p_job->m_completion = completion;

  std::vector<QueueEntry> released;
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    if (!m_impl->finished.empty()) m_impl->takeFinishedOfThisThread(released);
    m_impl->pending.push_back({p_job, completion});
  }
  m_impl->condition.notify_one();
  // Outside the lock: dropping a reference may destroy a job, and its destructor may submit.
  for (const QueueEntry& entry : released) releaseFinishedEntry(entry);
}

uint32_t JobQueue::threadCount() const { return m_impl->threadCount; }

bool JobQueue::runPending(Job* p_job) {
  // A job marked done while pending stays in the list until a worker drops it (see markDone).
  if (!p_job || !p_job->m_completion || p_job->m_completion->done.load(std::memory_order_acquire)) return false;
  QueueEntry entry;
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    std::deque<QueueEntry>& pending = m_impl->pending;
    auto it = std::find_if(pending.begin(), pending.end(),
                           [p_job](const QueueEntry& p_entry) { return p_entry.job == p_job; });
    if (it == pending.end()) return false;
    entry = *it;
    pending.erase(it);
  }
  runEntry(entry);
  if (markEntryDone(entry)) {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->finished.push_back(entry);
  }
  return true;
}

void JobQueue::workerLoop(Impl& p_impl) {
  // A finished job whose reference the queue still holds; handed to the finished list under the
  // same lock that takes the next job.
  QueueEntry finished;
  for (;;) {
    QueueEntry entry;
    {
      std::unique_lock<std::mutex> lock(p_impl.mutex);
      if (finished.job) {
        p_impl.finished.push_back(finished);
        finished = QueueEntry();
      }
      p_impl.condition.wait(lock, [&p_impl] { return p_impl.stop || !p_impl.pending.empty(); });
      if (p_impl.stop) return;  // also when jobs are still pending
      entry = p_impl.pending.front();
      p_impl.pending.pop_front();
    }

    takeBudgetThread();
    runEntry(entry);
    giveBudgetThread();
    if (markEntryDone(entry)) finished = entry;
  }
}

int32_t defaultJobThreadCount(uint32_t p_reported) {
  return p_reported == 0 ? 4 : static_cast<int32_t>(p_reported);
}

namespace {
int32_t g_defaultQueueThreads = 0;  // 0: the system's count
}

int32_t defaultJobThreadCount() {
  return g_defaultQueueThreads > 0 ? g_defaultQueueThreads : defaultJobThreadCount(usableThreadCount());
}

void setDefaultJobThreadCount(int32_t p_threadCount) { g_defaultQueueThreads = p_threadCount > 0 ? p_threadCount : 0; }

JobQueue& defaultJobQueue() {
  static JobQueue s_queue(defaultJobThreadCount());
  return s_queue;
}

}  // namespace orvo
