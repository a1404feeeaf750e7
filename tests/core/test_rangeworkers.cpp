#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/rangeworkers.h"

namespace orvo {
namespace {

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

}  // namespace
}  // namespace orvo
