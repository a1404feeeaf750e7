// The flooder's per-pixel triangle tests over a 512 x 512 pixel box holding one large triangle:
// pixelInTriangle and oddEdge (three float orientation values each) beside a floor of the same
// three edge tests in plain 64-bit integers, and barycentric2D at each pixel centre.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/trianglegeometry.h"

namespace {

constexpr int32_t kSize = 512;
const orvo::int2 kTriangle[3] = {{3, 7}, {505, 40}, {120, 498}};

void BM_PixelInTriangle(benchmark::State& r_state) {
  for (auto _ : r_state) {
    int64_t inside = 0;
    for (int32_t y = 0; y < kSize; ++y)
      for (int32_t x = 0; x < kSize; ++x) inside += orvo::pixelInTriangle(x, y, kTriangle) ? 1 : 0;
    benchmark::DoNotOptimize(inside);
  }
  r_state.SetItemsProcessed(r_state.iterations() * kSize * kSize);
}
BENCHMARK(BM_PixelInTriangle)->Unit(benchmark::kMillisecond);

void BM_OddEdge(benchmark::State& r_state) {
  for (auto _ : r_state) {
    int64_t sum = 0;
    for (int32_t y = 0; y < kSize; ++y)
      for (int32_t x = 0; x < kSize; ++x) sum += orvo::oddEdge(x, y, kTriangle);
    benchmark::DoNotOptimize(sum);
  }
  r_state.SetItemsProcessed(r_state.iterations() * kSize * kSize);
}
BENCHMARK(BM_OddEdge)->Unit(benchmark::kMillisecond);

// The floor: the three edge functions in integers, no rounding, no calls.
void BM_IntegerEdgeFloor(benchmark::State& r_state) {
  const orvo::int2* t = kTriangle;
  for (auto _ : r_state) {
    int64_t inside = 0;
    for (int32_t y = 0; y < kSize; ++y) {
      for (int32_t x = 0; x < kSize; ++x) {
        const int64_t e0 = int64_t(t[0].x - x) * (t[1].y - y) - int64_t(t[0].y - y) * (t[1].x - x);
        const int64_t e1 = int64_t(t[1].x - x) * (t[2].y - y) - int64_t(t[1].y - y) * (t[2].x - x);
        const int64_t e2 = int64_t(t[2].x - x) * (t[0].y - y) - int64_t(t[2].y - y) * (t[0].x - x);
        const bool negative = e0 < 0 || e1 < 0 || e2 < 0, positive = e0 > 0 || e1 > 0 || e2 > 0;
        inside += !(negative && positive) ? 1 : 0;
      }
    }
    benchmark::DoNotOptimize(inside);
  }
  r_state.SetItemsProcessed(r_state.iterations() * kSize * kSize);
}
BENCHMARK(BM_IntegerEdgeFloor)->Unit(benchmark::kMillisecond);

void BM_Barycentric2D(benchmark::State& r_state) {
  const orvo::float2 a{0.01f, 0.02f}, b{0.98f, 0.1f}, c{0.3f, 0.97f};
  for (auto _ : r_state) {
    float sum = 0.0f;
    for (int32_t y = 0; y < kSize; ++y)
      for (int32_t x = 0; x < kSize; ++x)
        sum += orvo::barycentric2D((float(x) + 0.5f) / kSize, (float(y) + 0.5f) / kSize, a, b, c).x;
    benchmark::DoNotOptimize(sum);
  }
  r_state.SetItemsProcessed(r_state.iterations() * kSize * kSize);
}
BENCHMARK(BM_Barycentric2D)->Unit(benchmark::kMillisecond);

}  // namespace

