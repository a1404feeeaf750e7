// kvtool jobs --threads T --jobs N: runs N jobs on a queue of T workers (0 means 1), checks that
// each ran exactly once and prints the number of jobs run.
#include "kvtool.h"

#include <atomic>
#include <cstdio>
#include <vector>

#include "core/jobqueue.h"

namespace {

// A job that records its runs twice: in its own counter, and in a total shared by all jobs. The
// total is held by pointer and must outlive every job. Relaxed ordering is enough for the
// increments themselves, since no other data is published through them.
struct CountingJob : orvo::Job {
  explicit CountingJob(std::atomic<long long>* p_total) : total(p_total) {}
  void run() override {
    runs.fetch_add(1, std::memory_order_relaxed);
    total->fetch_add(1, std::memory_order_relaxed);
  }
  std::atomic<int> runs{0};
  std::atomic<long long>* total;
};

constexpr long long kMaxThreads = 1024;
constexpr long long kMaxJobs = 10000000;

// Reads one required count. Each failure prints its own message here, so the caller has just to
// return its exit status.
bool readCount(const kvtool::Args& p_args, const char* p_name, long long p_max, long long& r_value) {
  std::string text;
  if (!kvtool::option(p_args, p_name, text)) {
    kvtool::fail(std::string("jobs: missing ") + p_name);
    return false;
  }
  if (!kvtool::parseInt(text, r_value) || r_value < 0 || r_value > p_max) {
    kvtool::fail(std::string("jobs: ") + p_name + " must be a whole number from 0 to " + std::to_string(p_max) +
                 ", not '" + text + "'");
    return false;
  }
  return true;
}

int runJobs(const kvtool::Args& p_args) {
  // Steps over name and value pairs: for "--threads 4 --jobs 100" it looks at positions 0 and 2.
  for (size_t i = 0; i < p_args.size(); i += 2) {
    if (p_args[i] != "--threads" && p_args[i] != "--jobs") return kvtool::fail("jobs: unknown option '" + p_args[i] + "'");
  }
  long long threads = 0, count = 0;
  if (!readCount(p_args, "--threads", kMaxThreads, threads) || !readCount(p_args, "--jobs", kMaxJobs, count)) return 1;

  std::atomic<long long> total{0};
  std::vector<orvo::SmartReference<CountingJob>> jobs;
  jobs.reserve(static_cast<size_t>(count));
  {
    // The queue lives in this inner block, so it is destroyed before the counters are checked.
    // Every job is submitted before the first wait, which lets jobs pile up and the workers
    // compete for them.
    orvo::JobQueue queue(static_cast<int32_t>(threads));
    for (long long i = 0; i < count; ++i) {
      jobs.push_back(orvo::makeReference<CountingJob>(&total));
      queue.submit(jobs.back());
    }
    for (auto& job : jobs) job->wait();
  }
  long long wrong = 0;
  for (auto& job : jobs) {
    if (job->runs.load() != 1) ++wrong;
  }
  // Both checks are needed. If three jobs ran 2, 0 and 1 times, the total would still be 3, but
  // wrong would be 2.
  if (wrong != 0 || total.load() != count) {
    return kvtool::fail("jobs: " + std::to_string(wrong) + " of " + std::to_string(count) +
                        " jobs did not run exactly once (" + std::to_string(total.load()) + " runs)");
  }
  std::printf("%lld\n", total.load());
  return 0;
}

KVTOOL_AREA("jobs", "kvtool jobs --threads T --jobs N", runJobs);

}  // namespace
