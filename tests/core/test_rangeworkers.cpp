#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/jobqueue.h"
#include "core/rangeworkers.h"
#include "core/threadbudget.h"
#include "testutil/pinnedthread.h"

namespace orvo {
namespace {

// A process allowed two processors, however many the machine has, sizes the budget, the range
// workers and the default job queue for two. Run in a fresh process: each is sized once, at
// first use.
TEST(RangeWorkers, SizedByTheProcessorsTheProcessMayUse) {
  if (usableThreadCount() < 2) GTEST_SKIP() << "needs two processors";
  auto pinnedSizes = [] {
    if (!kvtest::pinToProcessors(2)) std::exit(2);
    const uint32_t usable = usableThreadCount(), budget = threadBudgetSize(), workers = rangeWorkerCount();
    const int32_t jobs = defaultJobThreadCount();
    std::fprintf(stderr, "usable=%u budget=%u workers=%u jobs=%d\n", usable, budget, workers, jobs);
    std::exit(usable == 2 && budget == 2 && workers == 1 && jobs == 2 ? 0 : 1);
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(pinnedSizes(), ::testing::ExitedWithCode(0), "usable=2 budget=2 workers=1 jobs=2");
}

// Every index is visited exactly once, ranges never pass the count, and two callers at once
// (the second finds the workers taken) both finish their own work.
TEST(RangeWorkers, EveryIndexOnceAlsoWithTwoCallersAtOnce) {
  struct Case {
    uint32_t count, rangeSize;
  };
  const Case cases[] = {{0, 16}, {1, 16}, {16, 16}, {17, 16}, {1000, 7}, {100000, 1024}, {5, 0}};
  auto check = [](const Case& p_case) {
    std::vector<std::atomic<uint32_t>> visits(p_case.count);
    std::atomic<bool> outside{false};
    forEachRange(p_case.count, p_case.rangeSize, [&](uint32_t p_first, uint32_t p_end) {
      if (p_first >= p_end || p_end > p_case.count) outside = true;
      for (uint32_t i = p_first; i < p_end && i < p_case.count; ++i) visits[i].fetch_add(1);
    });
    uint32_t wrong = 0;
    for (const auto& visit : visits) wrong += visit.load() != 1;
    return !outside && wrong == 0;
  };
  for (const Case& c : cases) EXPECT_TRUE(check(c)) << c.count << " in ranges of " << c.rangeSize;

  std::atomic<int> failures{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 3; ++t)
    callers.emplace_back([&] {
      for (int round = 0; round < 50; ++round)
        if (!check(Case{20000, 512})) ++failures;
    });
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(failures.load(), 0);
}

// With every thread of the shared budget counted busy (job workers all running), no range worker
// joins: the caller runs every range itself, and the budget is whole again afterwards.
TEST(RangeWorkers, NoWorkerJoinsWhenTheBudgetIsTaken) {
  const uint32_t size = threadBudgetSize();
  const uint32_t before = busyBudgetThreads();
  for (uint32_t i = 0; i < size; ++i) takeBudgetThread();
  EXPECT_FALSE(tryTakeBudgetThread());
  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::atomic<uint32_t> visited{0};
  forEachRange(4096, 16, [&](uint32_t p_first, uint32_t p_end) {
    visited += p_end - p_first;
    std::lock_guard<std::mutex> lock(mutex);
    threads.insert(std::this_thread::get_id());
  });
  for (uint32_t i = 0; i < size; ++i) giveBudgetThread();
  EXPECT_EQ(visited.load(), 4096u);
  EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
  EXPECT_EQ(busyBudgetThreads(), before);
}

// Work that throws on a worker thread neither ends the process nor leaves the batch behind: the
// exception reaches the caller once every thread is out, and the next pass runs whole.
TEST(RangeWorkers, AnExceptionOnAWorkerReachesTheCaller) {
  if (rangeWorkerCount() == 0) GTEST_SKIP() << "no range worker";
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> workerJoined{false};
  auto throwing = [&](uint32_t, uint32_t) {
    if (std::this_thread::get_id() != caller) {
      workerJoined = true;
      throw std::runtime_error("no room");
    }
    // The caller waits for a worker to take a range (or gives up after a while).
    for (int i = 0; i < 200 && !workerJoined; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  bool thrown = false;
  try {
    forEachRange(64, 1, throwing);
  } catch (const std::runtime_error& e) {
    thrown = std::string(e.what()) == "no room";
  }
  if (!workerJoined) GTEST_SKIP() << "no worker joined";
  EXPECT_TRUE(thrown);

  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::atomic<uint32_t> visited{0};
  forEachRange(4096, 16, [&](uint32_t p_first, uint32_t p_end) {
    visited += p_end - p_first;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::lock_guard<std::mutex> lock(mutex);
    threads.insert(std::this_thread::get_id());
  });
  EXPECT_EQ(visited.load(), 4096u);
  EXPECT_GT(threads.size(), 1u) << "the workers join passes again";
}

}  // namespace
}  // namespace orvo
