/*
 * Keeps one process-wide count of busy threads and compares it with a size fixed at first use. The
 * count is a relaxed atomic because it hands no other data between threads.
 */
#include "core/threadbudget.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace orvo {

namespace {

std::atomic<uint32_t> g_busy{0};

}  // namespace

uint32_t usableThreadCount() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof(mask), &mask) == 0) {
    const int count = CPU_COUNT(&mask);
    if (count > 0) return uint32_t(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

uint32_t threadBudgetSize() {
  static const uint32_t s_size = usableThreadCount();
  return s_size;
}

void takeBudgetThread() { g_busy.fetch_add(1, std::memory_order_relaxed); }

bool tryTakeBudgetThread() {
  const uint32_t size = threadBudgetSize();
  uint32_t busy = g_busy.load(std::memory_order_relaxed);
  // takeBudgetThread can push the count past the size, hence "<" and not "!=". A failed exchange
  // reloads busy, so the limit is tested again before each retry.
  while (busy < size) {
    if (g_busy.compare_exchange_weak(busy, busy + 1, std::memory_order_relaxed)) return true;
  }
  return false;
}

void giveBudgetThread() { g_busy.fetch_sub(1, std::memory_order_relaxed); }

uint32_t busyBudgetThreads() { return g_busy.load(std::memory_order_relaxed); }

}  // namespace orvo
