#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/jobqueue.h"
#include "core/log.h"

using namespace orvo;

namespace {

// A door that jobs block on until the test opens it, and through which the test learns that a
// job has started.
class Gate {
 public:
  void open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_condition.notify_all();
  }
  void passThrough() {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_arrived;
    m_condition.notify_all();
    m_condition.wait(lock, [this] { return m_open; });
  }
  void waitForArrivals(int p_count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_condition.wait(lock, [this, p_count] { return m_arrived >= p_count; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_condition;
  bool m_open = false;
  int m_arrived = 0;
};

struct CountingJob : Job {
  explicit CountingJob(std::atomic<int>* p_total = nullptr, std::atomic<int>* p_destroyed = nullptr)
      : total(p_total), destroyed(p_destroyed) {}
  ~CountingJob() override {
    if (destroyed) ++*destroyed;
  }
  void run() override {
    runs.fetch_add(1);
    if (total) total->fetch_add(1);
  }
  std::atomic<int> runs{0};
  std::atomic<int>* total;
  std::atomic<int>* destroyed;
};

struct BlockingJob : CountingJob {
  BlockingJob(Gate* p_gate, std::atomic<int>* p_destroyed = nullptr) : CountingJob(nullptr, p_destroyed), gate(p_gate) {}
  void run() override {
    gate->passThrough();
    CountingJob::run();
  }
  Gate* gate;
};

// Appends its number to a list; only safe on a queue with one worker.
struct OrderJob : Job {
  OrderJob(int p_number, std::vector<int>* p_order) : number(p_number), order(p_order) {}
  void run() override { order->push_back(number); }
  int number;
  std::vector<int>* order;
};

}  // namespace

TEST(JobQueue, WorkerCountIsAtLeastOne) {
  struct Case {
    int32_t asked;
    uint32_t workers;
  };
  for (Case c : {Case{0, 1}, Case{-3, 1}, Case{1, 1}, Case{3, 3}}) {
    JobQueue queue(c.asked);
    EXPECT_EQ(queue.threadCount(), c.workers) << "asked for " << c.asked;
    SmartReference<CountingJob> job = makeReference<CountingJob>();
    queue.submit(job);
    job->wait();
    EXPECT_EQ(job->runs.load(), 1);
  }
}

TEST(JobQueue, DefaultQueueHasOneWorkerPerHardwareThreadOrFour) {
  EXPECT_EQ(defaultJobThreadCount(0u), 4);
  EXPECT_EQ(defaultJobThreadCount(1u), 1);
  EXPECT_EQ(defaultJobThreadCount(12u), 12);
  EXPECT_EQ(defaultJobQueue().threadCount(), static_cast<uint32_t>(defaultJobThreadCount()));
  SmartReference<CountingJob> job = makeReference<CountingJob>();
  defaultJobQueue().submit(job);
  job->wait();
  EXPECT_EQ(job->runs.load(), 1);
}

TEST(JobQueue, EveryJobRunsExactlyOnceWithManyWorkers) {
  JobQueue queue(8);
  std::atomic<int> total{0};
  std::vector<SmartReference<CountingJob>> jobs;
  for (int i = 0; i < 20000; ++i) {
    jobs.push_back(makeReference<CountingJob>(&total));
    queue.submit(jobs.back());
  }
  for (auto& job : jobs) job->wait();
  EXPECT_EQ(total.load(), 20000);
  for (auto& job : jobs) {
    ASSERT_EQ(job->runs.load(), 1);
    ASSERT_TRUE(job->isDone());
    ASSERT_EQ(job->refCount(), 1) << "the wait gives the queue's reference back";
  }
}

TEST(JobQueue, SeveralThreadsSubmitToOneQueue) {
  std::atomic<int> total{0};
  std::atomic<int> destroyed{0};
  {
    JobQueue queue(4);
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
      posters.emplace_back([&queue, &total, &destroyed] {
        std::vector<SmartReference<CountingJob>> jobs;
        for (int i = 0; i < 2000; ++i) {
          jobs.push_back(makeReference<CountingJob>(&total, &destroyed));
          queue.submit(jobs.back());
          // Every other job is dropped without a wait; the queue keeps it alive until it ran.
          if (i % 2 == 1) jobs.back().release();
        }
        for (auto& job : jobs) {
          if (job) job->wait();
        }
      });
    }
    for (std::thread& poster : posters) poster.join();
    // The posters waited only for the jobs they kept; a dropped job submitted last may still be
    // queued or running on another worker, so give those a moment to finish.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (total.load() < 8000 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(total.load(), 8000) << "every dropped job runs too";
    EXPECT_GE(destroyed.load(), 4000) << "waited jobs die with their handles";
  }
  EXPECT_EQ(destroyed.load(), 8000) << "the dropped ones die at the latest with the queue";
}

TEST(JobQueue, JobSubmittedTwiceBeforeItsWaitRunsOnce) {
  JobQueue queue(2);
  SmartReference<CountingJob> job = makeReference<CountingJob>();
  queue.submit(job);
  queue.submit(job);
  job->wait();
  EXPECT_EQ(job->runs.load(), 1);
  EXPECT_EQ(job->refCount(), 1);
}

TEST(JobQueue, WaitWithoutSubmissionReturnsAndAJobCanBeSubmittedAgain) {
  JobQueue queue(1);
  SmartReference<CountingJob> job = makeReference<CountingJob>();
  EXPECT_TRUE(job->isDone()) << "a job never submitted counts as done";
  job->wait();
  job->markDone();  // nothing to mark
  EXPECT_TRUE(job->isDone());
  for (int round = 1; round <= 3; ++round) {
    queue.submit(job);
    job->wait();
    EXPECT_EQ(job->runs.load(), round);
    EXPECT_TRUE(job->isDone());
  }
}

TEST(JobQueue, OneWorkerRunsJobsInSubmissionOrder) {
  JobQueue queue(1);
  std::vector<int> order;
  std::vector<SmartReference<OrderJob>> jobs;
  for (int i = 0; i < 200; ++i) {
    jobs.push_back(makeReference<OrderJob>(i, &order));
    queue.submit(jobs.back());
  }
  for (auto& job : jobs) job->wait();
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(order[i], i);
}

TEST(JobQueue, DestroyingWithPendingJobsRunsNoneOfThem) {
  // worker:  [blocking job .....gate.....]  stop
  // pending:  j0 j1 ... j99                 never run, marked done, references released
  Gate gate;
  std::atomic<int> pendingRuns{0};
  SmartReference<BlockingJob> blocker = makeReference<BlockingJob>(&gate);
  std::vector<SmartReference<CountingJob>> pending;
  auto queue = std::make_unique<JobQueue>(1);
  queue->submit(blocker);
  gate.waitForArrivals(1);
  for (int i = 0; i < 100; ++i) {
    pending.push_back(makeReference<CountingJob>(&pendingRuns));
    queue->submit(pending.back());
  }
  EXPECT_EQ(pending[0]->refCount(), 2) << "the queue holds a reference on a pending job";

  std::thread opener([&gate] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate.open();
  });
  auto start = std::chrono::steady_clock::now();
  queue.reset();  // returns once the running job is through
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  opener.join();

  EXPECT_LT(seconds, 5.0);
  EXPECT_EQ(blocker->runs.load(), 1);
  EXPECT_EQ(pendingRuns.load(), 0);
  for (auto& job : pending) {
    EXPECT_EQ(job->refCount(), 1);
    EXPECT_TRUE(job->isDone());
    job->wait();  // must not block
  }
  blocker->wait();
  EXPECT_EQ(blocker->refCount(), 1);
}

TEST(JobQueue, DroppingEveryHandleWhileQueuedNeverFreesTheJobUnderItsWorker) {
  Gate gate;
  std::atomic<int> destroyed{0};
  JobQueue queue(1);
  SmartReference<BlockingJob> running = makeReference<BlockingJob>(&gate, &destroyed);
  SmartReference<CountingJob> queued = makeReference<CountingJob>(nullptr, &destroyed);
  queue.submit(running);
  queue.submit(queued);
  gate.waitForArrivals(1);
  running.release();  // dropped while running
  queued.release();   // dropped while pending
  EXPECT_EQ(destroyed.load(), 0);
  gate.open();

  // One worker takes jobs in order: once this one is done, both dropped jobs are finished, and
  // the next submission from this thread lets go of them (this one may already have).
  SmartReference<CountingJob> marker = makeReference<CountingJob>(nullptr, &destroyed);
  queue.submit(marker);
  marker->wait();
  SmartReference<CountingJob> next = makeReference<CountingJob>();
  queue.submit(next);
  EXPECT_EQ(destroyed.load(), 2);
  next->wait();
  marker.release();
  EXPECT_EQ(destroyed.load(), 3);
}

TEST(JobQueue, JobOwnedWithoutHandlesIsNeverDeletedByTheQueue) {
  JobQueue queue(2);
  CountingJob local;  // count 0: owned by this frame, not by handles
  queue.submit(&local);
  local.wait();
  EXPECT_EQ(local.runs.load(), 1);
  EXPECT_EQ(local.refCount(), 0);
  queue.submit(&local);
  local.wait();
  EXPECT_EQ(local.runs.load(), 2);
}

TEST(JobQueue, JobMarkedDoneWhilePendingStaysAliveUntilItsWorkerIsThrough) {
  Gate gate;
  std::atomic<int> destroyed{0};
  JobQueue queue(1);
  SmartReference<BlockingJob> blocker = makeReference<BlockingJob>(&gate);
  queue.submit(blocker);
  gate.waitForArrivals(1);
  SmartReference<CountingJob> job = makeReference<CountingJob>(nullptr, &destroyed);
  queue.submit(job);
  EXPECT_FALSE(job->isDone());
  job->markDone();
  EXPECT_TRUE(job->isDone());
  job->wait();  // returns at once
  job.release();
  EXPECT_EQ(destroyed.load(), 0) << "the queue still holds the pending job";
  gate.open();
  blocker->wait();
  // One worker in order: once the blocker ran again the dropped job is finished, and the
  // submission after that lets go of it (an earlier one may already have).
  queue.submit(blocker);
  blocker->wait();
  SmartReference<CountingJob> next = makeReference<CountingJob>();
  queue.submit(next);
  EXPECT_EQ(destroyed.load(), 1);
  next->wait();
}

TEST(JobQueue, AJobWaitedForRunsOnItsWaiterInsteadOfBehindTheBacklog) {
  // worker:  [blocking job .....gate.....]  j0 j1 j2 (j3 is gone)
  // waiter:                runPending(j3) -> runs here, done, wait returns at once
  Gate gate;
  std::atomic<int> destroyed{0};
  JobQueue queue(1);
  SmartReference<BlockingJob> blocker = makeReference<BlockingJob>(&gate);
  queue.submit(blocker);
  gate.waitForArrivals(1);
  std::vector<SmartReference<CountingJob>> backlog;
  for (int i = 0; i < 4; ++i) {
    backlog.push_back(makeReference<CountingJob>(nullptr, &destroyed));
    queue.submit(backlog.back());
  }
  CountingJob& wanted = *backlog[3];

  EXPECT_FALSE(queue.runPending(blocker.get())) << "a running job is the worker's";
  EXPECT_TRUE(queue.runPending(&wanted));
  EXPECT_EQ(wanted.runs.load(), 1);
  EXPECT_TRUE(wanted.isDone());
  EXPECT_EQ(backlog[0]->runs.load(), 0) << "the jobs before it are still waiting for the worker";
  wanted.wait();  // must not block
  EXPECT_FALSE(queue.runPending(&wanted)) << "a job waited for is no longer submitted";
  CountingJob never;
  EXPECT_FALSE(queue.runPending(&never));
  EXPECT_FALSE(queue.runPending(nullptr));
  JobQueue other(1);
  EXPECT_FALSE(other.runPending(backlog[0].get())) << "the job is pending in another queue";

  gate.open();
  for (auto& job : backlog) job->wait();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(backlog[i]->runs.load(), 1) << i;
  blocker->wait();
  backlog.clear();
  EXPECT_EQ(destroyed.load(), 4) << "the queue let go of every job, the one run by its waiter too";
}

TEST(JobQueue, AJobRunByItsWaiterKeepsTheQueuesReferenceUntilItIsThrough) {
  Gate gate;
  std::atomic<int> destroyed{0};
  JobQueue queue(1);
  SmartReference<BlockingJob> blocker = makeReference<BlockingJob>(&gate);
  queue.submit(blocker);
  gate.waitForArrivals(1);
  SmartReference<CountingJob> job = makeReference<CountingJob>(nullptr, &destroyed);
  queue.submit(job);
  CountingJob* raw = job.get();
  ASSERT_TRUE(queue.runPending(raw));
  job.release();  // dropped after its run, before any wait: the queue still holds it
  EXPECT_EQ(destroyed.load(), 0);
  SmartReference<CountingJob> next = makeReference<CountingJob>();
  queue.submit(next);  // this thread's next submission lets go of it
  EXPECT_EQ(destroyed.load(), 1);
  gate.open();
  next->wait();
  blocker->wait();
}

namespace {

struct ThrowingJob : Job {
  explicit ThrowingJob(bool p_unknown = false) : unknown(p_unknown) {}
  void run() override {
    runs.fetch_add(1);
    if (unknown) throw 42;
    throw std::runtime_error("out of room");
  }
  bool unknown;
  std::atomic<int> runs{0};
};

bool loggedSince(uint32_t p_first, const std::string& p_text) {
  for (uint32_t i = p_first; i < logEntryCount(); ++i) {
    LogEntry entry;
    if (getLogEntry(i, entry) && entry.text.find(p_text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

// A job that throws ends as done with an error in the log: the worker goes on with the next
// job, and its waiter (also one that ran it itself) returns.
TEST(JobQueue, AJobThatThrowsIsReportedAndEndsOnlyItself) {
  uint32_t first = logEntryCount();
  JobQueue queue(1);
  SmartReference<ThrowingJob> thrower = makeReference<ThrowingJob>();
  SmartReference<ThrowingJob> unknown = makeReference<ThrowingJob>(true);
  SmartReference<CountingJob> after = makeReference<CountingJob>();
  queue.submit(thrower);
  queue.submit(unknown);
  queue.submit(after);
  thrower->wait();
  unknown->wait();
  after->wait();
  EXPECT_EQ(1, thrower->runs.load());
  EXPECT_EQ(1, unknown->runs.load());
  EXPECT_EQ(1, after->runs.load()) << "the worker outlived the exceptions";
  EXPECT_TRUE(loggedSince(first, "INTERNAL ERROR: a background job stopped with an exception: out of room"));

  Gate gate;
  SmartReference<BlockingJob> blocker = makeReference<BlockingJob>(&gate);
  queue.submit(blocker);
  gate.waitForArrivals(1);
  queue.submit(thrower);
  EXPECT_TRUE(queue.runPending(thrower.get()));
  EXPECT_TRUE(thrower->isDone());
  thrower->wait();
  EXPECT_EQ(2, thrower->runs.load());
  gate.open();
  blocker->wait();
}

namespace {

// The process's mapped size in bytes.
uint64_t mappedBytes() {
  unsigned long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return uint64_t(pages) * uint64_t(::sysconf(_SC_PAGESIZE));
}

// Runs p_body in a child whose threads each reserve 256 MB of stack under an address-space limit
// of p_room bytes above what it maps: only a few threads (or none) can start. The child's exit
// code is p_body's; a child killed by a signal gives -1.
int underThreadShortage(uint64_t p_room, int (*p_body)()) {
  const pid_t child = ::fork();
  if (child == 0) {
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setstacksize(&attr, size_t(256) << 20);
    ::pthread_setattr_default_np(&attr);
    const rlimit limit{rlim_t(mappedBytes() + p_room), rlim_t(mappedBytes() + p_room)};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(90);
    int code = 99;  // an exception out of the body
    try {
      code = p_body();
    } catch (...) {
    }
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// A small machine, or a process under an address-space limit: a queue that gets fewer workers
// than it asked for runs its jobs on those; one that gets none says so with an exception rather
// than taking the process down or never running a job.
TEST(JobQueue, StartsWithTheWorkersTheSystemLetsItHave) {
  EXPECT_EQ(underThreadShortage(uint64_t(700) << 20,
                                [] {
                                  JobQueue queue(8);
                                  if (queue.threadCount() < 1 || queue.threadCount() >= 8) return 1;
                                  SmartReference<CountingJob> job = makeReference<CountingJob>();
                                  queue.submit(job);
                                  job->wait();
                                  return job->runs.load() == 1 ? 0 : 2;
                                }),
            0);
  EXPECT_EQ(underThreadShortage(uint64_t(32) << 20,
                                [] {
                                  try {
                                    JobQueue queue(2);
                                  } catch (const std::system_error& e) {
                                    return std::string(e.what()).find("worker thread") != std::string::npos ? 0 : 3;
                                  }
                                  return 4;
                                }),
            0);
}
