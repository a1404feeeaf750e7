// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The flood-fill tool's CPU fill on a 4096 x 4096 similarity image whose seed region holds 60 %
// of the texels (a wobbly disc with scattered one-texel holes), beside the floor: a plain
// 4-connected breadth-first fill over the same bytes writing the same mask.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tools/scanlinefloodfill.h"
#include "mesh/uvseamstable.h"

using namespace orvo;

namespace {

constexpr int32_t kSize = 4096;
constexpr float kTolerance = 0.5f;

const std::vector<uint8_t>& similarity() {
  static const std::vector<uint8_t> s_image = [] {
    std::vector<uint8_t> image(size_t(kSize) * kSize, 0);
    // The area is pi x 0.4425^2 = 61.5 % of the image; losing about 2 % of that to holes leaves
    // the 60 % wanted.
    const float centre = kSize * 0.5f, radius = kSize * 0.4425f;
    uint32_t state = 12345;
    for (int32_t y = 0; y < kSize; ++y)
      for (int32_t x = 0; x < kSize; ++x) {
        // Steps for texels outside the disc too, so a texel's value depends on its scan position
        // alone and the image is the same in every run.
        state = state * 1664525u + 1013904223u;
        const float dx = float(x) - centre, dy = float(y) - centre;
        // Scales the squared radius by 0.98 to 1.02, which moves the edge by about 1 %, or 18 of
        // 1812 texels.
        const float wobble = 1.0f + 0.02f * std::sin(float(x) / 37.0f) * std::cos(float(y) / 53.0f);
        const bool hole = (state >> 24) < 5;  // about 2 % of the texels
        if (dx * dx + dy * dy < radius * radius * wobble && !hole) image[size_t(y) * kSize + x] = uint8_t(200 + (state >> 29));
      }
    return image;
  }();
  return s_image;
}

// The floor: a queue of texel indices, each texel tested once per neighbour.
size_t breadthFirstFill(const uint8_t* p_source, uint8_t* r_mask, int32_t p_w, int32_t p_h, int32_t p_x, int32_t p_y,
                        uint8_t p_threshold, std::vector<uint32_t>& r_queue) {
  // The mask doubles as the visited set. Left over from the previous run, it would block every
  // neighbour of the seed and the fill would stop at one texel.
  std::memset(r_mask, 0, size_t(p_w) * p_h);
  r_queue.clear();
  const uint32_t seed = uint32_t(p_y) * uint32_t(p_w) + uint32_t(p_x);
  if (p_source[seed] <= p_threshold) return 0;
  r_mask[seed] = p_source[seed];
  r_queue.push_back(seed);
  // Nothing is popped: head walks the vector while visit appends to it, so the final size is the
  // number of texels filled.
  for (size_t head = 0; head < r_queue.size(); ++head) {
    const uint32_t i = r_queue[head];
    const int32_t x = int32_t(i % uint32_t(p_w)), y = int32_t(i / uint32_t(p_w));
    auto visit = [&](uint32_t j) {
      if (p_source[j] > p_threshold && r_mask[j] == 0) {
        // Marked when queued, not when taken out, so a texel enters the queue at most once. The
        // stored byte exceeds an unsigned threshold and so is never 0, even at threshold 0.
        r_mask[j] = p_source[j];
        r_queue.push_back(j);
      }
    };
    // The x tests keep a step inside its row: at width 4096, index 4096 has x = 0, and i - 1 would
    // be the last texel of row 0.
    if (x > 0) visit(i - 1);
    if (x < p_w - 1) visit(i + 1);
    if (y > 0) visit(i - uint32_t(p_w));
    if (y < p_h - 1) visit(i + uint32_t(p_w));
  }
  return r_queue.size();
}

void countFilled(benchmark::State& r_state, const std::vector<uint8_t>& p_mask) {
  size_t filled = 0;
  for (uint8_t value : p_mask) filled += value != 0;
  r_state.counters["filled_fraction"] = double(filled) / double(p_mask.size());
  // Items are all 16,777,216 texels per run, not just the filled ones.
  r_state.SetItemsProcessed(int64_t(r_state.iterations()) * kSize * kSize);
}

void BM_ScanlineFloodFill(benchmark::State& r_state) {
  const std::vector<uint8_t>& source = similarity();
  std::vector<uint8_t> mask(source.size());
  for (auto _ : r_state) {
    benchmark::DoNotOptimize(scanlineFloodFill(source.data(), mask.data(), kSize, kSize, 0.5f, 0.5f, kTolerance, nullptr));
    benchmark::ClobberMemory();
  }
  countFilled(r_state, mask);
}
BENCHMARK(BM_ScanlineFloodFill)->Unit(benchmark::kMillisecond);

// With a seam grid of the image's size (every entry its own texel), as "Contiguous Mesh" runs.
void BM_ScanlineFloodFillSeams(benchmark::State& r_state) {
  const std::vector<uint8_t>& source = similarity();
  std::vector<uint8_t> mask(source.size());
  UVSeamsTable seams;
  seams.resize(kSize, kSize);
  seams.resetIdentity();
  for (auto _ : r_state) {
    benchmark::DoNotOptimize(scanlineFloodFill(source.data(), mask.data(), kSize, kSize, 0.5f, 0.5f, kTolerance, &seams));
    benchmark::ClobberMemory();
  }
  countFilled(r_state, mask);
}
BENCHMARK(BM_ScanlineFloodFillSeams)->Unit(benchmark::kMillisecond);

void BM_BreadthFirstFillFloor(benchmark::State& r_state) {
  const std::vector<uint8_t>& source = similarity();
  std::vector<uint8_t> mask(source.size());
  std::vector<uint32_t> queue;
  // Room for every texel (64 MiB), and clear() keeps it, so no push reallocates inside the timed
  // loop.
  queue.reserve(source.size());
  const uint8_t threshold = floodFillThreshold(kTolerance);
  for (auto _ : r_state) {
    benchmark::DoNotOptimize(breadthFirstFill(source.data(), mask.data(), kSize, kSize, kSize / 2, kSize / 2, threshold, queue));
    benchmark::ClobberMemory();
  }
  countFilled(r_state, mask);
}
BENCHMARK(BM_BreadthFirstFillFloor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
