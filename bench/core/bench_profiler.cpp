// The cost of profiler zones beside the cost of the clock reads they replace: one frame of
// 100,000 zones opened and closed (CPU timing, collected at the end) against the same number
// of std::chrono::steady_clock::now() pairs.
#include <benchmark/benchmark.h>

#include <chrono>

#include "core/profiler.h"

namespace {

constexpr int kZones = 100000;

void BM_ProfilerZones(benchmark::State& r_state) {
  orvo::Profiler profiler;
  for (auto _ : r_state) {
    profiler.beginFrame("Frame", true);
    for (int i = 0; i < kZones; ++i) {
      orvo::profileScopeBegin(profiler, "Zone");
      orvo::profileScopeEnd(profiler, false);
    }
    profiler.endFrame(true);
  }
  orvo::ProfileNode results;
  profiler.takeResults(results);
  benchmark::DoNotOptimize(results.frameCount);
  r_state.SetItemsProcessed(r_state.iterations() * kZones);
}
BENCHMARK(BM_ProfilerZones)->Unit(benchmark::kMillisecond);

void BM_SteadyClockPairs(benchmark::State& r_state) {
  for (auto _ : r_state) {
    int64_t sum = 0;
    for (int i = 0; i < kZones; ++i) {
      auto start = std::chrono::steady_clock::now();
      auto end = std::chrono::steady_clock::now();
      sum += (end - start).count();
    }
    benchmark::DoNotOptimize(sum);
  }
  r_state.SetItemsProcessed(r_state.iterations() * kZones);
}
BENCHMARK(BM_SteadyClockPairs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
